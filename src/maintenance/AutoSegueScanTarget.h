#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace kestovane {

// One song or imaging item to scan for a segue point. `hasSeguePoint`: its library's cache entry
// for the file holds a point (an item without an entry holds none).
struct AutoSegueScanTarget {
    QUuid id;
    QString title;
    QUrl url;
    bool hasSeguePoint = false;

    friend bool operator==(const AutoSegueScanTarget&, const AutoSegueScanTarget&) = default;
};

// The ids of the targets that hold no segue point.
QSet<QUuid> idsLackingSeguePoint(const QList<AutoSegueScanTarget>& targets);

// The targets to scan for the items in `missing` (those without a point): each of them and the
// target right after it, whose scan the point derivation needs; in list order. Empty when either
// input is. Pure.
QList<AutoSegueScanTarget> pendingSegueScanTargets(const QList<AutoSegueScanTarget>& targets, const QSet<QUuid>& missing);

} // namespace kestovane
