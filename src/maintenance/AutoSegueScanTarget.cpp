/*
 * Picks the items to scan in two steps: collect the ids without a point, then widen them by their
 * followers.
 */
#include "maintenance/AutoSegueScanTarget.h"

namespace kestovane {

QSet<QUuid> idsLackingSeguePoint(const QList<AutoSegueScanTarget>& targets)
{
    QSet<QUuid> missing;
    for (const AutoSegueScanTarget& target : targets) {
        if (!target.hasSeguePoint) {
            missing.insert(target.id);
        }
    }
    return missing;
}

QList<AutoSegueScanTarget> pendingSegueScanTargets(const QList<AutoSegueScanTarget>& targets, const QSet<QUuid>& missing)
{
    if (missing.isEmpty() || targets.isEmpty()) {
        return {};
    }
    // For A, B, C, D with B and C missing, this holds B, C and D once each. A last item has no
    // follower to add. The second pass restores list order, which a set does not keep.
    QSet<QUuid> toScan;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (missing.contains(targets[i].id)) {
            toScan.insert(targets[i].id);
            if (i + 1 < targets.size()) {
                toScan.insert(targets[i + 1].id);
            }
        }
    }
    QList<AutoSegueScanTarget> pending;
    for (const AutoSegueScanTarget& target : targets) {
        if (toScan.contains(target.id)) {
            pending.append(target);
        }
    }
    return pending;
}

} // namespace kestovane
