#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/LocalFileUrl.h"
#include "playout/NowPlayingExport.h"
#include "playout/PlayoutMetadataSink.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QFileInfo>

// What happens when a row has ended: it is recorded and settled (removed from the log or marked
// played), and the log moves on to the next row, halts at a stop point or ends. Rows whose files
// are missing are passed over on the way.

namespace kestovane {

// --- Settling ------------------------------------------------------------------------------------------

// Records the play, then removes the row (the rule, or an imaging row that is no longer on air when
// `removeImagingWhenNotCurrent`) or marks it played.
void PlayoutEngine::settleItem(int index, bool removeImagingWhenNotCurrent)
{
    if (!isValidIndex(index)) {
        return;
    }
    const PlayoutItem item = std::as_const(m_items)[index];
    if (m_undecodableItemIDs.contains(item.id)) {
        // It never sounded, so nothing went to air: it is not recorded and stays in the log,
        // queued and marked, for the operator to see.
        if (item.status != PlayoutStatus::queued) {
            setItemStatus(index, PlayoutStatus::queued);
        }
        return;
    }
    m_persistence->recordPlayHistory(item);
    const bool imagingOffAir = removeImagingWhenNotCurrent && item.isImaging() && m_currentIndex != index;
    if (autoRemovesPlayed() || imagingOffAir) {
        removeSettledRow(index, false);
    } else {
        setItemStatus(index, PlayoutStatus::played);
    }
}

void PlayoutEngine::removeSettledRow(int index, bool keepCurrentIndex)
{
    std::optional<int> current = m_currentIndex;
    if (keepCurrentIndex) {
        // The skip: the current index stays on the place the skipped row held until the next row
        // starts there.
    } else if (current && index < *current) {
        current = *current - 1;
    } else if (current && index == *current) {
        current = std::nullopt;
    }
    m_items.removeAt(index);
    announceRowEdit(current, [this, index] { emit rowsRemoved(index, index); });
    m_persistence->saveLogNow();
}

void PlayoutEngine::markDeckItemFinished(Deck deck)
{
    const std::optional<QUuid> id = deckActiveItemID(deck);
    const std::optional<int> index = id ? indexOfItem(*id) : std::nullopt;
    if (index && std::as_const(m_items)[*index].status == PlayoutStatus::playing) {
        settleItem(*index, true);
    }
}

// --- The end of a row --------------------------------------------------------------------------------

void PlayoutEngine::handleDeckItemEnded(const QUuid& itemID)
{
    std::optional<Deck> deck;
    if (m_deckAActiveItemID == itemID) {
        setDeckAActiveItemID(std::nullopt);
        deck = Deck::a;
    }
    if (m_deckBActiveItemID == itemID) {
        setDeckBActiveItemID(std::nullopt);
        deck = Deck::b;
    }
    if (m_overlayActiveItemID == itemID) {
        m_overlay->handleOverlayItemEnded(itemID);
        return;
    }
    updateVoiceTrackDucking();
    m_overlay->updateOverlayItemDucking();
    if (const std::optional<int> index = indexOfItem(itemID)) {
        advanceAfterItemEnd(*index, deck);
    } else {
        continueAfterRemovedOnAirRow(deck);
    }
}

void PlayoutEngine::advanceAfterItemEnd(int index, std::optional<Deck> deck)
{
    if (!isValidIndex(index)) {
        return;
    }
    const bool wasCurrent = m_currentIndex == index;
    const PlayoutItem ended = std::as_const(m_items)[index];
    if (!m_isPlaying) {
        // Playback halted or ran out while this row still sounded (under a clean-up fade): it is
        // settled all the same, once, and nothing starts. After a stop no row is still playing.
        if (ended.status == PlayoutStatus::playing) {
            settleItem(index, true);
            m_schedule->recalculateScheduledTimes();
        }
        return;
    }
    if (!wasCurrent && ended.status != PlayoutStatus::playing) {
        return; // settled already: a second end signal of the same row
    }
    const Deck nextDeck = deckForNextItem(deck);
    if (wasCurrent && deck) {
        scheduleFadedDeckCleanup(*deck, ended);
    }
    settleItem(index, true);
    if (!wasCurrent) {
        if (m_currentIndex) {
            m_handOver->rescheduleTransition(*m_currentIndex);
        }
        m_schedule->recalculateScheduledTimes();
        return;
    }

    const bool removed = !indexOfItem(ended.id);
    if (ended.stopAfter) {
        const std::optional<int> next = removed ? (isValidIndex(index) ? std::optional<int>(index) : std::nullopt)
                                                : segueGeometry().nextPlayableIndex(index);
        const bool waits = next && isValidIndex(*next);
        setCurrentIndex(waits ? next : std::nullopt);
        setAwaitingManualAdvanceAtStopPoint(waits);
        if (!waits) {
            tellMetadataCleared();
        }
        setIsPlaying(false);
        setCurrentPlaybackTime(0);
        setCurrentPlaybackDuration(0);
        setVoiceTrackDuckingMultiplier(1.0f);
        updateDuckingTarget(0.05);
        m_schedule->recalculateScheduledTimes();
        return;
    }
    if (!removed && m_currentIndex && *m_currentIndex != index) {
        m_handOver->rescheduleTransition(*m_currentIndex);
        m_schedule->recalculateScheduledTimes();
        return;
    }

    const SegueGeometry geometry = segueGeometry();
    const std::optional<int> next = startableIndex(removed ? geometry.audioCarrierIndex(index)
                                                           : geometry.nextPlayableIndex(index));
    if (!next) {
        endAtEndOfLog();
        return;
    }
    startNextRow(*next, nextDeck, ended.segueToNext, EndedRow{index, !removed});
}

// The operator removed the row on air; it has now ended, and the log goes on with the row that
// followed it.
void PlayoutEngine::continueAfterRemovedOnAirRow(std::optional<Deck> deck)
{
    if (!m_isPlaying || m_currentIndex || !m_continuationItemID || !deck || *deck != m_activeDeck) {
        return;
    }
    const std::optional<int> following = indexOfItem(*m_continuationItemID);
    setContinuationItemID(std::nullopt);
    std::optional<int> next = following;
    while (next && std::as_const(m_items)[*next].status != PlayoutStatus::queued) {
        next = segueGeometry().nextPlayableIndex(*next);
    }
    next = startableIndex(next);
    if (!next) {
        endAtEndOfLog();
        return;
    }
    startNextRow(*next, deckForNextItem(deck), std::nullopt, std::nullopt);
}

void PlayoutEngine::endAtEndOfLog()
{
    setIsPlaying(false);
    setCurrentIndex(std::nullopt);
    tellMetadataCleared();
    m_schedule->recalculateScheduledTimes();
}

void PlayoutEngine::scheduleFadedDeckCleanup(Deck deck, const PlayoutItem& endedItem)
{
    const Deck other = otherDeck(deck);
    const std::optional<QUuid> otherID = deckActiveItemID(other);
    if (!otherID || *otherID == endedItem.id) {
        return;
    }
    const std::optional<int> index = indexOfItem(*otherID);
    if (!index || std::as_const(m_items)[*index].status != PlayoutStatus::playing || !deckPlayer(other)->hasItem()) {
        return;
    }
    const double fadeSeconds = cleanupFadeDuration(*index);
    setFadingOutDeck(other);
    const QUuid fadedID = *otherID;
    startDeckFadeOutRamp(other, fadeSeconds, true, [this, fadedID] { finishFadedOutItem(fadedID); });
}

void PlayoutEngine::finishFadedOutItem(const QUuid& itemID)
{
    const std::optional<int> index = indexOfItem(itemID);
    if (!index || std::as_const(m_items)[*index].status != PlayoutStatus::playing) {
        return;
    }
    settleItem(*index, true);
    if (m_isPlaying && m_currentIndex) {
        m_handOver->rescheduleTransition(*m_currentIndex);
    }
    m_schedule->recalculateScheduledTimes();
    updateVoiceTrackDucking();
    m_overlay->updateOverlayItemDucking();
}

// --- Missing files -------------------------------------------------------------------------------------

void PlayoutEngine::reportMissingMedia(const PlayoutItem& item)
{
    NotificationCenter::defaultCenter().post(NotificationName::missingMediaItemDetected, this,
        missingMediaItemUserInfo(item.title, item.url));
}

std::optional<int> PlayoutEngine::startableIndex(std::optional<int> index)
{
    while (index && isValidIndex(*index)) {
        const SegueGeometry geometry = segueGeometry();
        const int deckRow = geometry.overlayStartOffset(*index) ? *index + 1 : *index;
        if (!isValidIndex(deckRow)) {
            return std::nullopt;
        }
        const PlayoutItem& item = std::as_const(m_items)[deckRow];
        if (isMarkedUndecodable(item.id)) {
            index = geometry.nextPlayableIndex(deckRow); // reported when it failed
            continue;
        }
        if (regularFileExists(item.url)) {
            m_missingItemIDs.remove(item.id);
            return index;
        }
        if (!m_missingItemIDs.contains(item.id)) {
            m_missingItemIDs.insert(item.id);
            reportMissingMedia(item);
        }
        index = geometry.nextPlayableIndex(deckRow);
    }
    return std::nullopt;
}

void PlayoutEngine::refreshMissingMarks()
{
    if (m_missingItemIDs.isEmpty() && m_undecodableItemIDs.isEmpty()) {
        return;
    }
    for (const PlayoutItem& item : std::as_const(m_items)) {
        if (m_missingItemIDs.contains(item.id) && regularFileExists(item.url)) {
            m_missingItemIDs.remove(item.id);
        }
        const auto failed = m_undecodableItemIDs.constFind(item.id);
        if (failed != m_undecodableItemIDs.cend() && fileVersion(item.url) != *failed) {
            m_undecodableItemIDs.remove(item.id); // the file was replaced: it may play now
        }
    }
}

void PlayoutEngine::markUndecodable(const PlayoutItem& item)
{
    m_undecodableItemIDs.insert(item.id, fileVersion(item.url));
}

bool PlayoutEngine::isMarkedUndecodable(const QUuid& itemID) const
{
    return m_undecodableItemIDs.contains(itemID);
}

// What tells one version of a file from the next: its size and modification time.
QString PlayoutEngine::fileVersion(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) {
        return QString();
    }
    return QStringLiteral("%1 %2").arg(QString::number(info.size()),
        QString::number(info.lastModified().toMSecsSinceEpoch()));
}

// --- Now playing ---------------------------------------------------------------------------------------

void PlayoutEngine::writeNowPlayingFile()
{
    if (!UserDefaults::standard().boolForKey(NowPlayingExport::enabledKey)) {
        return;
    }
    const std::optional<PlayoutItem> item = currentItem();
    if (item && item->status == PlayoutStatus::playing && item->isSong()) {
        NowPlayingExport::exportNowPlaying(*item);
    } else {
        NowPlayingExport::writeNowPlayingText(QString());
    }
}

void PlayoutEngine::tellMetadataCleared()
{
    if (auto sink = m_metadataSink.lock()) {
        sink->clearNowPlayingMetadata();
    }
}

// A stored row may name anything as its file; one that names no local file by an absolute path
// (a relative "file:a.mp3", a network share "file://host/x", a web address) is kept, with its
// URL as stored, and marked missing, so it is never played, scanned or read.
void PlayoutEngine::markRowsWithoutLocalFile()
{
    for (const PlayoutItem& item : std::as_const(m_items)) {
        if (!isLocalFileUrl(item.url) && !m_missingItemIDs.contains(item.id)) {
            m_missingItemIDs.insert(item.id);
            reportMissingMedia(item);
        }
    }
}

} // namespace kestovane
