#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestovane {

// One release-note entry: the version (its identity in the About page's picker), a free date text
// or label shown beside it, and its lines in display order.
struct ChangelogEntry {
    QString version;
    QString date;
    QStringList changes;

    bool operator==(const ChangelogEntry&) const = default;
};

// The release notes the settings window starts with, newest first, made once and shared.
const QList<ChangelogEntry>& builtInChangelog();

// The version line: "Version 1.2.6 (42)", "Version 1.2.6", "Build 42" or "Version unavailable".
// Both texts are trimmed; an empty one counts as missing.
QString appVersionText(const QString& shortVersion, const QString& build);
// The line of this build: the project version and the build number given at configure time.
QString appVersionText();

} // namespace kestovane
