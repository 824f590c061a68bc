#pragma once

#include "analysis/SegueSettings.h"
#include "imaging/ImagingItem.h"
#include "playout/PlayoutItem.h"
#include "shows/AutomationClockSlot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <random>
#include <utility>

namespace kestovane {

class AutomationRuleState;
class AutomationSongKeys;
struct PlayoutAutomationSettings;

// The one random source of a build: seeded from std::random_device by the application, with a
// fixed seed by tests. Every shuffle and draw of one build takes from it.
using AutomationRandom = std::mt19937_64;

namespace PlayoutAutomationScheduler {

// What one clock position gets: the new log item and why it was chosen.
struct Selection {
    PlayoutItem item;
    QString detail;
};

// Where in a shuffled list of `count` candidates a position at `minute` takes its pick:
// |minute| mod count, in 64 bits so that the most negative minute has a magnitude too.
qsizetype candidateIndex(int minute, qsizetype count);

// Fisher–Yates on a copy of the list: each position from the first through `lastPosition` is
// swapped with a random position at or after it. Through the last position this is a uniformly
// random order; stopped earlier, the positions up to `lastPosition` are already what the whole
// shuffle would put there.
template <typename T>
QList<T> shuffledThrough(QList<T> list, qsizetype lastPosition, AutomationRandom& random)
{
    for (qsizetype position = 0; position <= lastPosition && position + 1 < list.size(); ++position) {
        std::uniform_int_distribution<qsizetype> draw(position, list.size() - 1);
        const qsizetype other = draw(random);
        if (other != position) {
            std::swap(list[position], list[other]);
        }
    }
    return list;
}

// A copy of the list in a uniformly random order.
template <typename T>
QList<T> shuffled(QList<T> list, AutomationRandom& random)
{
    const qsizetype last = list.size() - 1;
    return shuffledThrough(std::move(list), last, random);
}

// A uniformly random element: the element at candidateIndex of the list shuffled (the shuffle
// stops once that position is settled). None for an empty list.
template <typename T>
std::optional<T> pickCandidate(QList<T> candidates, int minute, AutomationRandom& random)
{
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype index = candidateIndex(minute, candidates.size());
    return shuffledThrough(std::move(candidates), index, random).at(index);
}

// A song for a music position from its pool (indices into the songs of `keys`, judged against the
// rule state `keys` follows), under the rules in this order, each song counted under the first
// that rejects it: already queued, artist too recent (artist separation of at least 1 minute),
// title repeat (title separation of at least 1 minute), over artist cap (a count at or above
// maxArtistPerHour; a song without artist keys always passes). The pick among the eligible songs is pickCandidate's. A song with a segue point
// and a length gets the segue of segueFromSeguePoint. None when no song is eligible.
std::optional<Selection> chooseSong(const AutomationClockSlot& slot, const QList<qsizetype>& pool,
    AutomationSongKeys& keys, const PlayoutAutomationSettings& settings,
    const QHash<QString, double>& seguePoints, AutomationRandom& random);

// An imaging item for an imaging position: picked among the items of its category's pool whose
// files are not active yet, or among all of them when every one is (the detail then says so).
// None only for an empty pool.
std::optional<Selection> chooseImaging(const AutomationClockSlot& slot,
    const QHash<QString, QList<ImagingItem>>& pools, const AutomationRuleState& state,
    const QHash<QString, double>& seguePoints, AutomationRandom& random);

// "Used <category>; " and the skips ("2 already queued, 1 artist too recent"), or the pool size
// and " choices" when nothing was skipped, then ".".
QString selectionDetail(const QString& category, qsizetype choices, int alreadyQueued, int artistTooRecent,
    int titleRepeat, int overArtistCap);

// A transition whose overlap is the part of an item of `length` seconds after its segue point;
// every other value is the default segue's.
SegueSettings segueFromSeguePoint(double length, double seguePoint);

} // namespace PlayoutAutomationScheduler

} // namespace kestovane
