#include "shows/PlayoutAutomationScheduler.h"

#include "shows/AutomationBuildInputs.h"
#include "shows/AutomationPlaylistMatching.h"
#include "shows/AutomationRuleState.h"
#include "shows/AutomationSongKeys.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/SlotCategoryPools.h"
#include "shows/TimecodeText.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kestovane::PlayoutAutomationScheduler {

namespace {

QList<AutomationClockSlot> slotsInClockOrder(const QList<AutomationClockSlot>& clockSlots)
{
    QList<AutomationClockSlot> ordered = clockSlots;
    std::stable_sort(ordered.begin(), ordered.end(), AutomationClockSlot::clockOrder);
    return ordered;
}

QList<PlayoutItem> unplayedItems(const QList<PlayoutItem>& log)
{
    QList<PlayoutItem> unplayed;
    for (const PlayoutItem& item : log) {
        if (item.status != PlayoutItem::PlayoutStatus::played) {
            unplayed.append(item);
        }
    }
    return unplayed;
}

QSet<QString> categoriesOf(const QList<AutomationClockSlot>& clockSlots, AutomationSlotKind kind, const char* any)
{
    QSet<QString> categories{QLatin1String(any)};
    for (const AutomationClockSlot& slot : clockSlots) {
        if (slot.kind == kind) {
            categories.insert(slot.category);
        }
    }
    return categories;
}

// An item whose length cannot count (missing, unreadable, zero or negative) counts as a typical
// song, so that a target is always reached in a bounded number of items.
double countedSeconds(const PlayoutItem& item)
{
    const auto seconds = parseTimecodeSeconds(item.duration);
    return seconds && *seconds > 0 ? *seconds : kFallbackItemSeconds;
}

QString decisionTitle(const PlayoutItem& item)
{
    return item.artist ? item.title + QStringLiteral(" - ") + *item.artist : item.title;
}

QString summary(qsizetype items, int misses)
{
    const QString filled = QStringLiteral("Filled %1 items.").arg(items);
    return misses == 0 ? filled : filled + QStringLiteral(" %1 slots had no match.").arg(misses);
}

// One build's working state: the pools, the rule state and what was placed so far.
class Build {
public:
    Build(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
        const QList<AutomationSpotifyTrack>& playlistTracks, AutomationRandom& random)
        : m_settings(settings)
        , m_inputs(inputs)
        , m_playlistTracks(playlistTracks)
        , m_random(random)
        , m_state(settings, unplayedItems(inputs.logItems), inputs.ruleHistory, inputs.now)
    {
        const QList<AutomationClockSlot>& clockSlots = settings.clockSlots;
        m_songPools = musicCategoryPoolIndices(categoriesOf(clockSlots, AutomationSlotKind::music, kAnyMusicCategory), inputs.songs);
        m_imagingPools = imagingCategoryPools(categoriesOf(clockSlots, AutomationSlotKind::imaging, kAnyImagingCategory),
            inputs.imagingItems, inputs.imagingItemsInCategory);
    }

    BuildResult run(const QList<AutomationClockSlot>& ordered, double targetSeconds)
    {
        const bool hasMusicSlots = std::any_of(ordered.cbegin(), ordered.cend(),
            [](const AutomationClockSlot& slot) { return slot.kind == AutomationSlotKind::music; });
        m_hasMusicSlots = hasMusicSlots;
        int visits = 0;
        for (;;) {
            bool placedSong = false;
            bool placedAny = false;
            for (const AutomationClockSlot& slot : ordered) {
                if (m_result.totalSeconds >= targetSeconds || visits >= kMaxSlotVisits) {
                    return finished();
                }
                ++visits;
                if (visit(slot)) {
                    placedAny = true;
                    placedSong = placedSong || slot.kind == AutomationSlotKind::music;
                }
            }
            // With music positions, a walk that placed only imaging would repeat itself until the
            // target is filled with imaging alone: the rules block every song for good.
            const bool progressed = hasMusicSlots ? placedSong : placedAny;
            if (!progressed || m_result.totalSeconds >= targetSeconds) {
                return finished();
            }
        }
    }

private:
    bool visit(const AutomationClockSlot& slot)
    {
        const auto selection = slot.kind == AutomationSlotKind::imaging ? chooseImagingFor(slot) : chooseSongFor(slot);
        if (!selection) {
            m_result.decisions.append({QUuid::createUuid(), slot.minute, slot.kind, slot.category,
                rawValue(slot.kind) + QStringLiteral(": no match"), m_missDetail, false});
            ++m_misses;
            return false;
        }
        PlayoutItem item = selection->item;
        item.stopAfter = slot.stopAfter;
        m_state.record(item);
        m_result.decisions.append(
            {QUuid::createUuid(), slot.minute, slot.kind, slot.category, decisionTitle(item), selection->detail, true});
        m_result.totalSeconds += countedSeconds(item);
        m_result.items.append(std::move(item));
        return true;
    }

    std::optional<Selection> chooseImagingFor(const AutomationClockSlot& slot)
    {
        auto selection = chooseImaging(slot, m_imagingPools, m_state, m_inputs.imagingSeguePoints, m_random);
        if (!selection) {
            m_missDetail = slot.category == QLatin1String(kAnyImagingCategory)
                ? QStringLiteral("No imaging loaded.")
                : slot.category + QStringLiteral(" has no imaging.");
        }
        return selection;
    }

    std::optional<Selection> chooseSongFor(const AutomationClockSlot& slot)
    {
        const QList<qsizetype>& pool = poolFor(slot.category);
        if (pool.isEmpty()) {
            m_missDetail = slot.category + QStringLiteral(" has no songs.");
            return std::nullopt;
        }
        auto selection = chooseSong(slot, pool, songKeys(), m_settings, m_inputs.songSeguePoints, m_random);
        if (!selection) {
            m_missDetail = m_settings.spotifyEnabled && m_playlistTracks.isEmpty()
                ? QStringLiteral("Playlist mode is on, but no playlist tracks loaded.")
                : QStringLiteral("Rules blocked the available songs.");
        }
        return selection;
    }

    // The category's songs, narrowed once per build to the playlist's tracks in playlist mode.
    const QList<qsizetype>& poolFor(const QString& category)
    {
        const QList<qsizetype>& songs = m_songPools[category];
        if (!m_settings.spotifyEnabled || m_playlistTracks.isEmpty()) {
            return songs;
        }
        auto cached = m_playlistMatchCache.find(category);
        if (cached == m_playlistMatchCache.end()) {
            cached = m_playlistMatchCache.insert(
                category, playlistCandidates(m_settings, m_playlistTracks, songs, songKeys(), m_random));
        }
        return *cached;
    }

    // Made at the first music position: a clock of imaging alone needs no song keys. The keys
    // the inputs bring are taken only for the very songs of the inputs.
    AutomationSongKeys& songKeys()
    {
        if (!m_songKeys) {
            if (m_inputs.songKeys && m_inputs.songKeys->describes(m_inputs.songs)) {
                m_songKeys.emplace(m_inputs.songKeys, m_state);
            } else {
                m_songKeys.emplace(m_inputs.songs, m_state);
            }
        }
        return *m_songKeys;
    }

    BuildResult finished()
    {
        if (m_hasMusicSlots) {
            dropImagingAfterLastSong();
        }
        m_result.message = summary(m_result.items.size(), m_misses);
        return std::move(m_result);
    }

    // Imaging placed after the build's last song (walks in which the rules blocked every song, or
    // no song at all) would play back to back with the next build's first carts, and automation
    // would append another such run at every pass: a build with music positions ends with a song
    // or is empty. Its decisions still say what each visit found.
    void dropImagingAfterLastSong()
    {
        while (!m_result.items.isEmpty() && !m_result.items.last().isSong()) {
            m_result.items.removeLast();
        }
        m_result.totalSeconds = 0;
        for (const PlayoutItem& item : m_result.items) {
            m_result.totalSeconds += countedSeconds(item);
        }
    }

    const PlayoutAutomationSettings& m_settings;
    const AutomationBuildInputs& m_inputs;
    const QList<AutomationSpotifyTrack>& m_playlistTracks;
    AutomationRandom& m_random;
    AutomationRuleState m_state;
    std::optional<AutomationSongKeys> m_songKeys;
    QHash<QString, QList<qsizetype>> m_songPools;
    QHash<QString, QList<ImagingItem>> m_imagingPools;
    QHash<QString, QList<qsizetype>> m_playlistMatchCache;
    BuildResult m_result;
    QString m_missDetail;
    int m_misses = 0;
    bool m_hasMusicSlots = false;
};

} // namespace

BuildResult build(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
    const QList<AutomationSpotifyTrack>& playlistTracks, AutomationRandom& random)
{
    const QList<AutomationClockSlot> ordered = slotsInClockOrder(settings.clockSlots);
    if (ordered.isEmpty()) {
        return {{}, 0, QStringLiteral("No clock slots."), {}};
    }
    const qint64 targetSeconds = qint64(settings.targetMinutes) * 60;
    if (targetSeconds <= 0) {
        return {{}, 0, summary(0, 0), {}};
    }
    return Build(settings, inputs, playlistTracks, random).run(ordered, double(targetSeconds));
}

BuildResult build(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
    const QList<AutomationSpotifyTrack>& playlistTracks)
{
    std::random_device seed;
    AutomationRandom random(seed());
    return build(settings, inputs, playlistTracks, random);
}

} // namespace kestovane::PlayoutAutomationScheduler
