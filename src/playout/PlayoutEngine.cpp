/*
 * Holds the state of the log and of playback, announces its changes, and hands the actual work to
 * parts built with a reference to this object. A command such as play() goes straight to its part,
 * and the parts record results in the state kept here, where a setter signals only a value that
 * differs. Row edits take another path: they raise the row signals, whose first listener brings
 * the projected end up to date before views hear of the change. The constructor therefore connects
 * those handlers before it loads the stored log.
 */
#include "playout/PlayoutEngine.h"

#include "playout/engine/Decks.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestovane {

namespace {

// The moment before any other, from which the first clock tick always refreshes the schedule.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// NaN fails the comparison too, so it comes out as 0 instead of being passed on.
double notNegative(double value)
{
    return value > 0 ? value : 0.0;
}

} // namespace

// The parts are created in the order the class declares them, whatever the order of this list:
// m_persistence comes first and m_segueAnalysis, which needs *m_segues, last. All of them exist
// when the body starts, but a part's own constructor must not reach for one declared after it.
PlayoutEngine::PlayoutEngine(QObject* parent, StoredFilesLoading loading)
    : KestovaneObservableModel(parent)
    , m_clock(Clock::shared())
    , m_lastScheduledTimeClockRefresh(distantPast())
    , m_programOutput(std::make_unique<ProgramOutput>(*this))
    , m_decks(std::make_unique<Decks>(*this))
    , m_overlay(std::make_unique<OverlayPlayback>(*this))
    , m_handOver(std::make_unique<HandOver>(*this))
    , m_schedule(std::make_unique<PlayoutSchedule>(*this))
    , m_transport(std::make_unique<Transport>(*this))
{
    // Connected first, so the projected end is right before any view hears of a change.
    for (auto signal : {&PlayoutEngine::rowsInserted, &PlayoutEngine::rowsRemoved, &PlayoutEngine::rowsChanged}) {
        // Qt calls the slots of a signal in the order they were connected, so moving these
        // connections below the loading, or letting a listener connect earlier, would let it read
        // an outdated end.
        connect(this, signal, this, [this] { m_schedule->takeProjectedEndDate(); });
    }
    // rowsMoved carries three numbers and rowsReset none, so neither fits the loop, whose signals
    // must share one type.
    connect(this, &PlayoutEngine::rowsMoved, this, [this] { m_schedule->takeProjectedEndDate(); });
    connect(this, &PlayoutEngine::rowsReset, this, [this] { m_schedule->takeProjectedEndDate(); });
    registerRuleDefaults();
    startClockTimer();
    // The limit is 4 << 20 = 4194304 bytes; files of exactly that size together are still read at
    // once. With the default loading mode the size is not even asked for.
    if (loading == StoredFilesLoading::onWorkerWhenLarge && m_persistence->storedBytes() > kStoredBytesReadAtOnce) {
        m_persistence->loadStoredFilesOnWorker();
    } else {
        m_persistence->loadStoredFiles();
    }
    m_programOutput->createProgramPlayers();
    // Gives the capture state its first gains, without waiting for a multiplier to be set.
    m_programOutput->syncProgramCaptureGains();
    // Without an application object there is no quit signal to follow, and a waiting save is then
    // left to the destructor.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // The process may end without destroying the engine; a delayed save must not be lost.
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_persistence->flushPendingSaves(); });
    }
}

// Must be defined in this file, because the header only forward-declares several of the parts and
// their unique pointers need the complete types here. The body runs while the parts and the rows
// still exist, so a waiting save can still read the log; afterwards the parts, declared last, are
// destroyed before the state they refer to.
PlayoutEngine::~PlayoutEngine()
{
    m_persistence->shutDown();
    m_segueAnalysis->cancelAll();
    m_segues->cancelSegueMaintenance();
    cancelTimer(m_clockTimer);
}

// Takes the id by reference and resets it, so a second call on the same timer does nothing and a
// stale id is not cancelled again.
void PlayoutEngine::cancelTimer(TimerId& timer)
{
    if (timer != kNoTimer) {
        m_clock.cancel(timer);
        timer = kNoTimer;
    }
}

// --- Files ---------------------------------------------------------------------------------------

void PlayoutEngine::dropPendingSaves()
{
    m_persistence->dropPendingSaves();
}

void PlayoutEngine::whenStoredFilesLoaded(QObject* context, std::function<void()> done)
{
    m_persistence->whenStoredFilesLoaded(context, std::move(done));
}

void PlayoutEngine::rescheduleTransitionIfPlaying()
{
    m_handOver->rescheduleTransitionIfPlaying();
}

// --- The log -------------------------------------------------------------------------------------

void PlayoutEngine::setItems(const QList<PlayoutItem>& items)
{
    // Rows compare by id: a list of the same rows with other statuses or segues is still stored,
    // only not announced.
    const bool sameRows = m_items == items;
    m_items = items;
    // A list with the same ids raises no rowsReset, so its handler would not refresh the end, yet
    // a changed segue or trim can move it. The remembered value is therefore dropped here in both
    // cases.
    m_projectedEndDate.reset();
    if (!sameRows) {
        emit rowsReset();
    }
}

// Goes through editItem, so while m_heldRowChanges is set the edit only widens the held span and
// the signal waits: a span of 4 to 6 and an edit of row 2 give 2 to 6.
void PlayoutEngine::setItem(int index, const PlayoutItem& item)
{
    editItem(index, [&item](PlayoutItem& row) { row = item; });
}

// An index that stays set while nothing plays or waits does not count here. onAirItemID() and
// currentItem() are looser: they test only the index.
bool PlayoutEngine::hasCurrentItem() const
{
    return (m_awaitingManualAdvanceAtStopPoint || m_isPlaying) && m_currentIndex && *m_currentIndex >= 0
        && *m_currentIndex < m_items.size();
}

std::optional<QUuid> PlayoutEngine::onAirItemID() const
{
    if (m_currentIndex && isValidIndex(*m_currentIndex)) {
        return m_items[*m_currentIndex].id;
    }
    return std::nullopt;
}

// Walks the log from the top on each call. The position holds only until rows are next inserted,
// removed or moved, so keep the id across an edit and ask again.
std::optional<int> PlayoutEngine::indexOfItem(const QUuid& id) const
{
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&id](const PlayoutItem& item) {
        return item.id == id;
    });
    if (found == m_items.cend()) {
        return std::nullopt;
    }
    return int(found - m_items.cbegin());
}

// The id has to be read with onAirItemID() before the edit, while the index still names the right
// row. With the on-air row at 3 and two rows above it removed, the lookup gives 1; if the row
// itself is gone, the lookup gives nothing and the index is cleared.
void PlayoutEngine::followOnAirItem(const std::optional<QUuid>& onAirID)
{
    if (onAirID) {
        setCurrentIndex(indexOfItem(*onAirID));
    }
}

// --- Properties ------------------------------------------------------------------------------------

void PlayoutEngine::setCurrentIndex(std::optional<int> index)
{
    assignIfChanged(m_currentIndex, index, &PlayoutEngine::currentIndexChanged);
}

// Records and announces the flag but calls no player itself; play() and stop() are the ways to
// change what is heard.
void PlayoutEngine::setIsPlaying(bool playing)
{
    assignIfChanged(m_isPlaying, playing, &PlayoutEngine::isPlayingChanged);
}

void PlayoutEngine::setAwaitingManualAdvanceAtStopPoint(bool awaiting)
{
    assignIfChanged(m_awaitingManualAdvanceAtStopPoint, awaiting, &PlayoutEngine::awaitingManualAdvanceAtStopPointChanged);
}

void PlayoutEngine::setContinuationItemID(std::optional<QUuid> id)
{
    assignIfChanged(m_continuationItemID, id, &PlayoutEngine::continuationItemIDChanged);
}

void PlayoutEngine::setCurrentPlaybackTime(double seconds)
{
    assignIfChanged(m_currentPlaybackTime, seconds, &PlayoutEngine::currentPlaybackTimeChanged);
}

void PlayoutEngine::setCurrentPlaybackDuration(double seconds)
{
    assignIfChanged(m_currentPlaybackDuration, seconds, &PlayoutEngine::currentPlaybackDurationChanged);
}

void PlayoutEngine::setSegueScanProgressText(const QString& text)
{
    assignIfChanged(m_segueScanProgressText, text, &PlayoutEngine::segueScanProgressTextChanged);
}

void PlayoutEngine::setIsSegueScanRunning(bool running)
{
    assignIfChanged(m_isSegueScanRunning, running, &PlayoutEngine::isSegueScanRunningChanged);
}

void PlayoutEngine::setPlaybackScheduleAnchorDate(std::optional<QDateTime> date)
{
    assignIfChanged(m_playbackScheduleAnchorDate, date, &PlayoutEngine::playbackScheduleAnchorDateChanged);
}

void PlayoutEngine::setPlaybackScheduleAnchorItemID(std::optional<QUuid> id)
{
    assignIfChanged(m_playbackScheduleAnchorItemID, id, &PlayoutEngine::playbackScheduleAnchorItemIDChanged);
}

void PlayoutEngine::setAutomaticallyManagedSegueItemIDs(const QSet<QUuid>& ids)
{
    assignIfChanged(m_automaticallyManagedSegueItemIDs, ids, &PlayoutEngine::automaticallyManagedSegueItemIDsChanged);
}

void PlayoutEngine::setLastScheduledTimeClockRefresh(const QDateTime& date)
{
    assignIfChanged(m_lastScheduledTimeClockRefresh, date, &PlayoutEngine::lastScheduledTimeClockRefreshChanged);
}

void PlayoutEngine::setPlayHistory(const QList<PlayHistoryEntry>& history)
{
    assignIfChanged(m_playHistory, history, &PlayoutEngine::playHistoryChanged);
}

// activePlayer() in the header follows this value, so code that still needs the previous deck's
// player must fetch it before the switch.
void PlayoutEngine::setActiveDeck(Deck deck)
{
    assignIfChanged(m_activeDeck, deck, &PlayoutEngine::activeDeckChanged);
}

void PlayoutEngine::setDeckAActiveItemID(std::optional<QUuid> id)
{
    assignIfChanged(m_deckAActiveItemID, id, &PlayoutEngine::deckAActiveItemIDChanged);
}

void PlayoutEngine::setDeckBActiveItemID(std::optional<QUuid> id)
{
    assignIfChanged(m_deckBActiveItemID, id, &PlayoutEngine::deckBActiveItemIDChanged);
}

void PlayoutEngine::setOverlayActiveItemID(std::optional<QUuid> id)
{
    assignIfChanged(m_overlayActiveItemID, id, &PlayoutEngine::overlayActiveItemIDChanged);
}

std::optional<QUuid> PlayoutEngine::deckActiveItemID(Deck deck) const
{
    return deck == Deck::b ? m_deckBActiveItemID : m_deckAActiveItemID;
}

void PlayoutEngine::setDeckActiveItemID(Deck deck, std::optional<QUuid> id)
{
    if (deck == Deck::b) {
        setDeckBActiveItemID(id);
    } else {
        setDeckAActiveItemID(id);
    }
}

// The null test matters before the decks are created: a null player would otherwise equal the
// empty m_deckA and be reported as deck a.
std::optional<PlayoutEngine::Deck> PlayoutEngine::deck(const MediaPlayer* player) const
{
    if (player && player == m_deckA.get()) {
        return Deck::a;
    }
    if (player && player == m_deckB.get()) {
        return Deck::b;
    }
    return std::nullopt;
}

void PlayoutEngine::setFadingOutDeck(std::optional<Deck> deck)
{
    assignIfChanged(m_fadingOutDeck, deck, &PlayoutEngine::fadingOutDeckChanged);
}

// The prepared start is shared and its fields change in place. Compared by pointer, the same
// object would look unchanged, so this setter does not go through assignIfChanged.
void PlayoutEngine::setPreparedOverlapStart(std::shared_ptr<PreparedOverlapStart> start)
{
    m_preparedOverlapStart = std::move(start);
    emit preparedOverlapStartChanged();
}

// Sets the ducking of every deck that voice-track ducking does not spare along with it.
void PlayoutEngine::setCurrentDuckingMultiplier(float factor)
{
    assignIfChanged(m_currentDuckingMultiplier, factor, &PlayoutEngine::currentDuckingMultiplierChanged);
    // Stands outside the change test: setting the same factor twice announces it once but applies
    // it twice.
    m_programOutput->applyProgramDucking(factor);
}

// Stores and announces this one source's factor without applying it to the output;
// setCurrentDuckingMultiplier does that. The voice-track and overlay setters below work the same
// way.
void PlayoutEngine::setMicrophoneDuckingMultiplier(float factor)
{
    assignIfChanged(m_microphoneDuckingMultiplier, factor, &PlayoutEngine::microphoneDuckingMultiplierChanged);
}

void PlayoutEngine::setVoiceTrackDuckingMultiplier(float factor)
{
    assignIfChanged(m_voiceTrackDuckingMultiplier, factor, &PlayoutEngine::voiceTrackDuckingMultiplierChanged);
}

void PlayoutEngine::setOverlayDuckingMultiplier(float factor)
{
    assignIfChanged(m_overlayDuckingMultiplier, factor, &PlayoutEngine::overlayDuckingMultiplierChanged);
}

void PlayoutEngine::setLastCombinedDuckingTarget(float factor)
{
    assignIfChanged(m_lastCombinedDuckingTarget, factor, &PlayoutEngine::lastCombinedDuckingTargetChanged);
}

void PlayoutEngine::setLastCombinedDuckingDuration(double seconds)
{
    assignIfChanged(m_lastCombinedDuckingDuration, seconds, &PlayoutEngine::lastCombinedDuckingDurationChanged);
}

void PlayoutEngine::setDeckAVolumeMultiplier(float factor)
{
    assignIfChanged(m_deckAVolumeMultiplier, factor, &PlayoutEngine::deckAVolumeMultiplierChanged);
    // The call takes no factor, so the new value has to be stored before it. The other three deck
    // multipliers keep the same order.
    m_programOutput->syncProgramCaptureGains();
}

void PlayoutEngine::setDeckBVolumeMultiplier(float factor)
{
    assignIfChanged(m_deckBVolumeMultiplier, factor, &PlayoutEngine::deckBVolumeMultiplierChanged);
    m_programOutput->syncProgramCaptureGains();
}

void PlayoutEngine::setDeckAManualVolumeMultiplier(float factor)
{
    assignIfChanged(m_deckAManualVolumeMultiplier, factor, &PlayoutEngine::deckAManualVolumeMultiplierChanged);
    m_programOutput->syncProgramCaptureGains();
}

void PlayoutEngine::setDeckBManualVolumeMultiplier(float factor)
{
    assignIfChanged(m_deckBManualVolumeMultiplier, factor, &PlayoutEngine::deckBManualVolumeMultiplierChanged);
    m_programOutput->syncProgramCaptureGains();
}

// Unlike the four multiplier setters above, the playback gain setters do not sync the capture
// gains.
void PlayoutEngine::setDeckAPlaybackGain(float gain)
{
    assignIfChanged(m_deckAPlaybackGain, gain, &PlayoutEngine::deckAPlaybackGainChanged);
}

void PlayoutEngine::setDeckBPlaybackGain(float gain)
{
    assignIfChanged(m_deckBPlaybackGain, gain, &PlayoutEngine::deckBPlaybackGainChanged);
}

void PlayoutEngine::setOverlayPlaybackGain(float gain)
{
    assignIfChanged(m_overlayPlaybackGain, gain, &PlayoutEngine::overlayPlaybackGainChanged);
}

void PlayoutEngine::setDeckPlaybackGain(Deck deck, float gain)
{
    if (deck == Deck::b) {
        setDeckBPlaybackGain(gain);
    } else {
        setDeckAPlaybackGain(gain);
    }
}

// --- Gains and clock -------------------------------------------------------------------------------

void PlayoutEngine::startClockTimer()
{
    // Without this a restart would leave two timers ticking, and the older one could no longer be
    // cancelled because its id is overwritten on the next line.
    cancelTimer(m_clockTimer);
    m_clockTimer = m_clock.every(clockInterval, [this] { m_schedule->updatePlaybackClock(); }, this);
}

// An index outside the log, such as -1 for the row before the first, answers false, so callers can
// ask about a neighbour without checking first.
bool PlayoutEngine::hasOverlaySegue(int index) const
{
    return isValidIndex(index) && m_items[index].segueToNext.mode == SegueSettings::Mode::overlay;
}

// --- The current row ---------------------------------------------------------------------------------

std::optional<PlayoutItem> PlayoutEngine::currentItem() const
{
    if (m_currentIndex && isValidIndex(*m_currentIndex)) {
        return std::as_const(m_items)[*m_currentIndex];
    }
    return std::nullopt;
}

double PlayoutEngine::currentItemDuration() const
{
    // An infinite length would pass the comparison, hence the separate test for finite values. A
    // reported 0.05 s on a row whose file lasts 180 s gives 180, not 0.05.
    if (std::isfinite(m_currentPlaybackDuration) && m_currentPlaybackDuration > 0.1) {
        return m_currentPlaybackDuration;
    }
    if (m_currentIndex) {
        return segueGeometry().fileDuration(*m_currentIndex).value_or(0.0);
    }
    return 0;
}

// For a row of 200 s that hands over at 192 s this gives 192; when the geometry knows no hand-over
// point, the full 200 s.
double PlayoutEngine::currentItemEndTime() const
{
    if (m_currentIndex) {
        if (const auto end = segueGeometry().segueEndTime(*m_currentIndex)) {
            return *end;
        }
    }
    return currentItemDuration();
}

std::optional<double> PlayoutEngine::introRemainingSeconds() const
{
    const std::optional<PlayoutItem> item = currentItem();
    if (!item || !item->isSong() || !item->introPointSeconds) {
        return std::nullopt;
    }
    const double intro = *item->introPointSeconds;
    // With an intro point at 12 s, position 10 gives 2 s left, while 11.96 gives none because
    // 12.01 is no longer below 12. The margin ends the countdown slightly early instead of showing
    // a sliver of time.
    if (m_currentPlaybackTime + 0.05 < intro) {
        return notNegative(intro - m_currentPlaybackTime);
    }
    return std::nullopt;
}

// --- Program output (engine/ProgramOutput) ---------------------------------------------------------

AudioGraph& PlayoutEngine::audioGraph() const
{
    // ProgramOutput is only forward-declared in the header, so the call has to be made here, where
    // its type is complete. The same holds for the calls to Decks and Transport below, and it
    // spares callers from including those headers.
    return m_programOutput->audioGraph();
}

void PlayoutEngine::observeOutputSettings(AudioSettings* settings)
{
    m_programOutput->observeOutputSettings(settings);
}

void PlayoutEngine::setProgramDeviceRouter(std::function<void(const QString& deviceUID)> router)
{
    m_programOutput->setProgramDeviceRouter(std::move(router));
}

// --- Decks (engine/Decks) ----------------------------------------------------------------------------

bool PlayoutEngine::isActiveItemBeforeEnd() const
{
    return m_decks->isActiveItemBeforeEnd();
}

// --- Transport (engine/Transport) --------------------------------------------------------------------

void PlayoutEngine::play()
{
    m_transport->play();
}

void PlayoutEngine::skipToNext()
{
    m_transport->skipToNext();
}

std::optional<PlayoutEngine::LiveSeguePointResult> PlayoutEngine::markLiveSeguePoint()
{
    return m_transport->markLiveSeguePoint();
}

void PlayoutEngine::stop()
{
    m_transport->stop();
}

void PlayoutEngine::writeNowPlayingFile()
{
    m_transport->writeNowPlayingFile();
}

} // namespace kestovane
