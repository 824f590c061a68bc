#pragma once

#include <QString>
#include <QStringList>

namespace kestovane {

// One release as the settings window shows it: identified by its version, with its date as text
// ("May 28, 2026", "Current Build") and its change lines, newest first.
struct ChangelogEntry {
    QString version;
    QString date;
    QStringList changes;

    bool operator==(const ChangelogEntry&) const = default;
};

} // namespace kestovane
