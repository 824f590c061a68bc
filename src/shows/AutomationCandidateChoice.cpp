/*
 * Picks the item for one clock position at random and words the reason for the log. chooseSong()
 * runs its pool through ruleRejecting(), counts the outcomes and hands the remaining songs to
 * pickCandidate(); chooseImaging() tests only whether a file is active, and gives that test up
 * when it would leave no choice. Both then look for a segue point and, when a length is known too,
 * set the item's segue from it. The draws come from the generator passed in, so a fixed seed
 * repeats the picks only while the candidates keep their order.
 */
#include "shows/AutomationCandidateChoice.h"

#include "analysis/AutomaticSegue.h"
#include "shows/AutomationRuleState.h"
#include "shows/AutomationSongKeys.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/TimecodeText.h"

#include <QStringList>

#include <algorithm>

namespace kestovane::PlayoutAutomationScheduler {

namespace {

// The values index the counts array in chooseSong(), so a new reason needs a larger array there
// and a place in selectionDetail().
enum class Rejection { none, alreadyQueued, artistTooRecent, titleRepeat, overArtistCap };

Rejection ruleRejecting(qsizetype songIndex, const AutomationSongKeys& songs, const PlayoutAutomationSettings& settings)
{
    if (songs.isActiveFile(songIndex)) {
        return Rejection::alreadyQueued;
    }
    const auto& artistKeyIds = songs.of(songIndex).artistKeyIds;
    // One matching artist is enough to reject a song with several. Over an empty list any_of is
    // false, which is why a song without artist keys gets through both artist tests.
    const auto anyArtist = [&artistKeyIds](const auto& test) {
        return std::any_of(artistKeyIds.cbegin(), artistKeyIds.cend(), test);
    };
    if (settings.artistSeparationMinutes >= 1 && anyArtist([&songs](int id) { return songs.isRecentArtist(id); })) {
        return Rejection::artistTooRecent;
    }
    if (settings.titleSeparationMinutes >= 1 && songs.isRecentTitle(songIndex)) {
        return Rejection::titleRepeat;
    }
    // A cap of 2 passes an artist counted once and refuses one counted twice, since this song
    // would be the third.
    if (anyArtist([&](int id) { return songs.artistHourCount(id) >= settings.maxArtistPerHour; })) {
        return Rejection::overArtistCap;
    }
    return Rejection::none;
}

std::optional<double> seguePointOf(const QUrl& url, const QHash<QString, double>& seguePoints)
{
    // The maps are keyed by url.path(), as AutomationBuildInputs::from() fills the imaging one; a
    // key in another form would simply not be found.
    const auto point = seguePoints.constFind(url.path());
    return point == seguePoints.cend() ? std::nullopt : std::optional(*point);
}

} // namespace

// Minute 17 and minute -17 both give 2 for 5 candidates. The value is widened before it is negated
// because -2147483648 has no positive counterpart in an int. The count must be above 0, as it is
// the divisor; pickCandidate() returns early for an empty list.
qsizetype candidateIndex(int minute, qsizetype count)
{
    const qint64 wide = minute;
    const quint64 magnitude = wide < 0 ? quint64(-wide) : quint64(wide);
    return qsizetype(magnitude % quint64(count));
}

std::optional<Selection> chooseSong(const AutomationClockSlot& slot, const QList<qsizetype>& pool,
    AutomationSongKeys& keys, const PlayoutAutomationSettings& settings,
    const QHash<QString, double>& seguePoints, AutomationRandom& random)
{
    // The pool is tested in its own order: the pick shuffles the eligible songs anyway, so a
    // shuffle here would change neither the counts nor the odds of any song.
    keys.catchUp();
    int counts[5] = {};
    QList<qsizetype> eligible;
    eligible.reserve(pool.size());
    for (const qsizetype songIndex : pool) {
        const Rejection rejection = ruleRejecting(songIndex, keys, settings);
        ++counts[int(rejection)];
        if (rejection == Rejection::none) {
            eligible.append(songIndex);
        }
    }
    // With minute 20 and 6 eligible songs the index is 2: three draws settle positions 0 to 2, and
    // the song at 2 is taken.
    const auto chosen = pickCandidate(std::move(eligible), slot.minute, random);
    if (!chosen) {
        return std::nullopt;
    }
    const Song& song = keys.song(*chosen);
    Selection selection{PlayoutItem(song), QString()};
    const auto point = seguePointOf(song.url, seguePoints);
    // When either the point or the length is missing, the item keeps the segue it was constructed
    // with.
    if (point && song.durationSeconds) {
        selection.item.segueToNext = segueFromSeguePoint(*song.durationSeconds, *point);
    }
    // The size of the whole pool is passed, but it is shown only when nothing was skipped, and
    // then it equals the number of eligible songs.
    selection.detail = selectionDetail(slot.category, pool.size(), counts[int(Rejection::alreadyQueued)],
        counts[int(Rejection::artistTooRecent)], counts[int(Rejection::titleRepeat)],
        counts[int(Rejection::overArtistCap)]);
    return selection;
}

std::optional<Selection> chooseImaging(const AutomationClockSlot& slot,
    const QHash<QString, QList<ImagingItem>>& pools, const AutomationRuleState& state,
    const QHash<QString, double>& seguePoints, AutomationRandom& random)
{
    const QList<ImagingItem> candidates = pools.value(slot.category);
    QList<ImagingItem> fresh;
    for (const ImagingItem& item : candidates) {
        if (!state.isActive(item.url)) {
            fresh.append(item);
        }
    }
    // This is also true for an empty pool, where pickCandidate() then finds nothing and the
    // position gets no item.
    const bool allInLog = fresh.isEmpty();
    const auto chosen = pickCandidate(allInLog ? candidates : fresh, slot.minute, random);
    if (!chosen) {
        return std::nullopt;
    }
    Selection selection{PlayoutItem(*chosen), QString()};
    const auto point = seguePointOf(chosen->url, seguePoints);
    const auto length = parseTimecodeSeconds(chosen->duration);
    if (point && length) {
        selection.item.segueToNext = segueFromSeguePoint(*length, *point);
    }
    selection.detail = QStringLiteral("Used ") + slot.category
        + (allInLog ? QStringLiteral("; all choices were already in the log.") : QStringLiteral("."));
    return selection;
}

QString selectionDetail(const QString& category, qsizetype choices, int alreadyQueued, int artistTooRecent,
    int titleRepeat, int overArtistCap)
{
    const std::pair<int, const char*> skips[] = {{alreadyQueued, " already queued"},
        {artistTooRecent, " artist too recent"}, {titleRepeat, " title repeat"}, {overArtistCap, " over artist cap"}};
    QStringList parts;
    // Counts of 2, 0, 1 and 0 give "2 already queued, 1 title repeat"; a reason with a count of 0
    // is left out.
    for (const auto& [count, words] : skips) {
        if (count >= 1) {
            parts.append(QString::number(count) + QLatin1String(words));
        }
    }
    const QString second = parts.isEmpty() ? QString::number(choices) + QStringLiteral(" choices")
                                           : parts.join(QStringLiteral(", "));
    return QStringLiteral("Used ") + category + QStringLiteral("; ") + second + u'.';
}

SegueSettings segueFromSeguePoint(double length, double seguePoint)
{
    SegueSettings segue;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = timeAfterLeadingTrim(length, seguePoint);
    return segue;
}

} // namespace kestovane::PlayoutAutomationScheduler
