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

} // namespace kestovane
