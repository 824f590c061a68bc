#pragma once

#include "analysis/SegueSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutFileStore.h"
#include "playout/PlayoutItem.h"
#include "playout/SegueGeometry.h"
#include "playout/engine/LogPersistence.h"
#include "playout/engine/SegueAnalysis.h"
#include "playout/engine/SegueManager.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class AudioGraph;
class AudioSettings;
class Decks;
class HandOver;
class MediaPlayer;
class OverlayPlayback;
class PlayoutMetadataSink;
class PlayoutProgramCaptureSink;
class PlayoutRecordingControlSink;
class PlayoutSchedule;
class ProgramOutput;
class Transport;
struct ShowSnapshotItem;
enum class ShowLoadMode;
struct VoiceTrackItem;

// The one engine of the application: it owns the playout log (`items`, `currentIndex`,
// `isPlaying`), the play history, the two decks and the overlay player, the ducking and gain
// state and the program capture gains. Every view that shows or edits the log, and every service
// that drives playback, works on this one object.
//
// Announcements follow KestovaneObservableModel: a property setter announces only when the value
// differs (items compare by id, so assigning a list with the same ids in the same order is
// silent); an edit of single rows always announces through rowsInserted / rowsRemoved /
// rowsChanged / rowsMoved, and a list replaced wholesale through rowsReset. Assigning one of the
// four deck volume multipliers or the ducking multiplier, changed or not, pushes the deck gains to
// the program capture state.
//
// Every edit of the log is followed by the recalculation of the projected start times, the
// re-arming of the on-air item's transition and a save, at once or after a delay that a later
// request replaces.
//
// Callers that need one part of the playout (the log views, the segue editing, the safety centre,
// the statistics) reach it through its accessor (persistence(), segues(), schedule(), decks(), ...).
// The face stays above 80 names because the log's state lives here: each of its fields is a
// getter, a setter and a change signal that the parts, the views and the tests share.
//
// Main thread only. Timers and "now" come from the shared Clock taken at construction.
class PlayoutEngine final : public KestovaneObservableModel {
    Q_OBJECT

    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool awaitingManualAdvanceAtStopPoint READ awaitingManualAdvanceAtStopPoint
            WRITE setAwaitingManualAdvanceAtStopPoint NOTIFY awaitingManualAdvanceAtStopPointChanged)
    Q_PROPERTY(double currentPlaybackTime READ currentPlaybackTime WRITE setCurrentPlaybackTime
            NOTIFY currentPlaybackTimeChanged)
    Q_PROPERTY(double currentPlaybackDuration READ currentPlaybackDuration WRITE setCurrentPlaybackDuration
            NOTIFY currentPlaybackDurationChanged)
    Q_PROPERTY(QString segueScanProgressText READ segueScanProgressText WRITE setSegueScanProgressText
            NOTIFY segueScanProgressTextChanged)
    Q_PROPERTY(bool isSegueScanRunning READ isSegueScanRunning WRITE setIsSegueScanRunning
            NOTIFY isSegueScanRunningChanged)

public:
    enum class Deck { a, b };

    using PlayHistoryEntry = kestovane::PlayHistoryEntry;
    using AutomationRuleHistoryEntry = kestovane::AutomationRuleHistoryEntry;
    using PersistedItem = kestovane::PersistedItem;
    using PlayoutItemType = PlayoutItem::PlayoutItemType;
    using PlayoutStatus = PlayoutItem::PlayoutStatus;

    // The next item loaded and pre-rolled on the idle deck ahead of an overlap. Created, advanced
    // and released on the main thread only.
    struct PreparedOverlapStart {
        QUuid outgoingItemID;
        QUuid itemID;
        Deck deck = Deck::a;
        std::shared_ptr<MediaPlayer> player; // loaded with the incoming item's file
        SegueSettings incomingSegue;
        double seekSeconds = 0;
        bool didSeek = false;
        bool isReady = false;
        bool didStart = false;
        int readinessAttempts = 0;
        // The player's item when it was loaded; a different one means the player was reused.
        std::uint64_t playerItem = 0;
        // Where in the outgoing row's file the incoming row comes in.
        double overlapStartSeconds = 0;
        // Once ready, the player is set to start by itself on the graph frame on which the
        // outgoing row reaches the overlap start, so the onset does not wait for the main thread.
        std::optional<std::int64_t> startFrame;
    };

    // Result of an insert under the add-to-log rules: whether the item was added, and the message
    // of the rule that refused it.
    struct RuleCheckedInsertion {
        bool added = false;
        std::optional<QString> message;
    };

    using LogWriter = LogPersistence::LogWriter;

    static constexpr double clockInterval = 0.1;
    static constexpr double activeScheduleRefreshInterval = 1.0;
    static constexpr double idleScheduleRefreshInterval = 5.0;

    // Where the constructor reads the log and the play history.
    enum class StoredFilesLoading {
        // At once: the rows are in place when the constructor returns.
        inConstructor,
        // On a worker when the files are large enough to hold up the window for a noticeable time
        // (more than kStoredBytesReadAtOnce together); smaller ones are still read at once.
        onWorkerWhenLarge,
    };
    static constexpr qint64 kStoredBytesReadAtOnce = qint64(4) << 20;

    // Registers the rule defaults, starts the 0.1 s clock, loads the log and the play history and
    // pushes the deck gains to the capture state. Never fails.
    explicit PlayoutEngine(QObject* parent = nullptr, StoredFilesLoading loading = StoredFilesLoading::inConstructor);
    // Stops the timers. A delayed save that is still waiting is written at once, so the last
    // edits before quitting are kept.
    ~PlayoutEngine() override;

    // --- Files: the log, the history and the safety snapshot (engine/LogPersistence) ------------
    LogPersistence& persistence() { return *m_persistence; }
    const LogPersistence& persistence() const { return *m_persistence; }
    // What the application calls at start and at reset, as the same calls of LogPersistence.
    void dropPendingSaves();
    void whenStoredFilesLoaded(QObject* context, std::function<void()> done);

    // --- The log -------------------------------------------------------------------------------
    const QList<PlayoutItem>& items() const { return m_items; }
    bool isValidIndex(int index) const { return index >= 0 && index < m_items.size(); }
    // Replaces the whole list: rowsReset, unless it holds the same ids in the same order.
    void setItems(const QList<PlayoutItem>& items);
    // Replaces one row in place (copy, change, assign back): always rowsChanged. Ignores an index
    // outside the list.
    void setItem(int index, const PlayoutItem& item);

    std::optional<int> currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(std::optional<int> index);
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool playing);
    bool awaitingManualAdvanceAtStopPoint() const { return m_awaitingManualAdvanceAtStopPoint; }
    void setAwaitingManualAdvanceAtStopPoint(bool awaiting);
    // There is an item on air: playing or waiting at a stop point, with a current index inside the
    // log.
    bool hasCurrentItem() const;

    // When the operator removes the row on air, its audio plays on to its end and the log then
    // continues with the row that followed it, named here; absent otherwise. The playback side
    // honours it and clears it when it continues.
    std::optional<QUuid> continuationItemID() const { return m_continuationItemID; }
    void setContinuationItemID(std::optional<QUuid> id);

    double currentPlaybackTime() const { return m_currentPlaybackTime; }
    void setCurrentPlaybackTime(double seconds);
    double currentPlaybackDuration() const { return m_currentPlaybackDuration; }
    void setCurrentPlaybackDuration(double seconds);
    QString segueScanProgressText() const { return m_segueScanProgressText; }
    void setSegueScanProgressText(const QString& text);
    bool isSegueScanRunning() const { return m_isSegueScanRunning; }
    void setIsSegueScanRunning(bool running);
    std::optional<QDateTime> playbackScheduleAnchorDate() const { return m_playbackScheduleAnchorDate; }
    void setPlaybackScheduleAnchorDate(std::optional<QDateTime> date);
    std::optional<QUuid> playbackScheduleAnchorItemID() const { return m_playbackScheduleAnchorItemID; }
    const QSet<QUuid>& automaticallyManagedSegueItemIDs() const { return m_automaticallyManagedSegueItemIDs; }
    void setAutomaticallyManagedSegueItemIDs(const QSet<QUuid>& ids);
    QDateTime lastScheduledTimeClockRefresh() const { return m_lastScheduledTimeClockRefresh; }
    void setLastScheduledTimeClockRefresh(const QDateTime& date);

    const QList<PlayHistoryEntry>& playHistory() const { return m_playHistory; }
    void setPlayHistory(const QList<PlayHistoryEntry>& history);

    // --- Decks ---------------------------------------------------------------------------------
    // The deck players and the overlay player. Empty until the playback side creates them.
    MediaPlayer* deckA() const { return m_deckA.get(); }
    MediaPlayer* deckB() const { return m_deckB.get(); }
    MediaPlayer* overlayPlayer() const { return m_overlayPlayer.get(); }

    Deck activeDeck() const { return m_activeDeck; }
    void setActiveDeck(Deck deck);
    std::optional<QUuid> deckAActiveItemID() const { return m_deckAActiveItemID; }
    void setDeckAActiveItemID(std::optional<QUuid> id);
    std::optional<QUuid> deckBActiveItemID() const { return m_deckBActiveItemID; }
    void setDeckBActiveItemID(std::optional<QUuid> id);
    std::optional<QUuid> overlayActiveItemID() const { return m_overlayActiveItemID; }
    std::optional<Deck> fadingOutDeck() const { return m_fadingOutDeck; }
    const std::shared_ptr<PreparedOverlapStart>& preparedOverlapStart() const { return m_preparedOverlapStart; }

    float currentDuckingMultiplier() const { return m_currentDuckingMultiplier; }
    void setCurrentDuckingMultiplier(float factor);
    float microphoneDuckingMultiplier() const { return m_microphoneDuckingMultiplier; }
    void setMicrophoneDuckingMultiplier(float factor);
    float voiceTrackDuckingMultiplier() const { return m_voiceTrackDuckingMultiplier; }
    void setVoiceTrackDuckingMultiplier(float factor);
    float overlayDuckingMultiplier() const { return m_overlayDuckingMultiplier; }
    void setOverlayDuckingMultiplier(float factor);
    float lastCombinedDuckingTarget() const { return m_lastCombinedDuckingTarget; }
    void setLastCombinedDuckingTarget(float factor);
    double lastCombinedDuckingDuration() const { return m_lastCombinedDuckingDuration; }
    void setLastCombinedDuckingDuration(double seconds);

    float deckAVolumeMultiplier() const { return m_deckAVolumeMultiplier; }
    void setDeckAVolumeMultiplier(float factor);
    float deckBVolumeMultiplier() const { return m_deckBVolumeMultiplier; }
    void setDeckBVolumeMultiplier(float factor);
    float deckAManualVolumeMultiplier() const { return m_deckAManualVolumeMultiplier; }
    void setDeckAManualVolumeMultiplier(float factor);
    float deckBManualVolumeMultiplier() const { return m_deckBManualVolumeMultiplier; }
    void setDeckBManualVolumeMultiplier(float factor);
    float deckAPlaybackGain() const { return m_deckAPlaybackGain; }
    void setDeckAPlaybackGain(float gain);
    float deckBPlaybackGain() const { return m_deckBPlaybackGain; }
    void setDeckBPlaybackGain(float gain);
    float overlayPlaybackGain() const { return m_overlayPlaybackGain; }
    void setOverlayPlaybackGain(float gain);

    // --- Program output: volumes, ducking, overlap curve, taps (engine/ProgramOutput) ------------
    ProgramOutput& programOutput() { return *m_programOutput; }
    const ProgramOutput& programOutput() const { return *m_programOutput; }
    // What the application calls, as the same calls of ProgramOutput.
    AudioGraph& audioGraph() const;
    void observeOutputSettings(AudioSettings* settings);
    void setProgramDeviceRouter(std::function<void(const QString& deviceUID)> router);
    SerialQueue& segueAnalysisQueue() { return m_segueAnalysisQueue; }

    // --- Log editing ---------------------------------------------------------------------------
    // Inserts at the requested index (clamped to the list); the on-air index moves down when the
    // row goes in at or above it. Saves after 0.2 s.
    void insertItem(const PlayoutItem& item, int requestedIndex);
    // Where an insert may go: the request clamped to the list, but while playing never at or
    // above the on-air row, nor between it and an overlay laid over the row after it.
    int insertionIndex(int requestedIndex) const;
    // Removes the rows at the given indexes (others ignored); the on-air row keeps its index by
    // id. Removing the on-air row itself leaves no current index and names the row that followed
    // it in continuationItemID. Saves after 0.2 s.
    void removeItems(const QSet<int>& indexes);
    // Moves the rows at the source indexes, in their order, before the row that stood at the
    // destination offset (the end when it is the number of rows); the on-air row is followed by
    // id. Saves after 0.12 s.
    void moveItems(const QSet<int>& sourceIndexes, int destinationOffset);
    // Moves the first row with that id so that it stands at the target index as seen before the
    // move; the on-air row is followed by id. Nothing happens (no save) when the row would not
    // move or no row has the id. Saves after 0.12 s.
    void moveItem(const QUuid& itemID, int targetIndex);
    // Stops everything, empties the log and writes it at once.
    void clearLog();
    // Sets a row's status and saves at once; an index outside the list changes nothing.
    void setItemStatus(int index, PlayoutStatus status);
    // Only for voice-track rows; saves after 0.12 s and applies the change when that row plays.
    void setVoiceTrackDucking(bool enabled, int index);
    // Saves after 0.12 s. Turning it off on the row that waits at its stop point ends the wait.
    void setStopAfter(bool enabled, int index);
    // Keeps the playing and played rows, in order, followed by the new items; the on-air row is
    // followed by id. Starts the segue analysis from the last kept row and saves at once.
    void replaceQueuedItems(const QList<PlayoutItem>& newItems);
    // Appends the items (an empty list changes nothing), starts the segue analysis from the
    // previous last row and saves at once.
    void appendItems(const QList<PlayoutItem>& newItems);

    // --- Shows, saved segues and voice tracks ------------------------------------------------
    // (ShowSnapshotItem.h defines these; the statistics read playHistory() through
    // PlaybackStatisticsSnapshot::compute.)
    using ShowSnapshotItem = kestovane::ShowSnapshotItem;
    using ShowLoadMode = kestovane::ShowLoadMode;

    // One record per row, in log order, played and playing rows included.
    QList<ShowSnapshotItem> makeShowSnapshot() const;
    // Loads a saved show with its statuses kept (a row saved as playing comes back queued). Then
    // recalculates, re-plans the row on air and writes the log at once, in every mode, even for
    // an empty show.
    void loadShowSnapshot(const QList<ShowSnapshotItem>& records, ShowLoadMode mode);
    // Inserts the rows of a saved segue, queued, as one block at the insertion index of the
    // request (so never above the row on air); the on-air index moves down past them. Nothing
    // happens for no records. Saves after 0.2 s.
    void insertSnapshotItems(const QList<ShowSnapshotItem>& records, int requestedIndex);
    // After a voice track was edited: every voice-track row that plays its recorded file, or a
    // clip named after its id, takes the new title, length, clip (when given) and a scan of the
    // new trim window, and loses the segue trims; id, place, status and the rest stay. Saves
    // after 0.2 s when a row changed.
    void refreshVoiceTrackItems(const VoiceTrackItem& voiceTrack, const QUrl& fileURL,
        const std::optional<QUrl>& playableClipURL);
    // The positions of the voice-track rows that play the take, by the same match as
    // refreshVoiceTrackItems: views ask before deleting a take that the log still plays.
    QList<int> voiceTrackRows(const VoiceTrackItem& voiceTrack, const QUrl& fileURL) const;

    // --- Add-to-log rules ----------------------------------------------------------------------
    // Checks the item against the rules with the present log and history. A refusal without
    // `allowOverride` leaves the log as it is; otherwise the item goes in (at the end, or at the
    // insertion index of the requested position) and the result is (true, none).
    RuleCheckedInsertion appendItemCheckingRules(const PlayoutItem& item, bool allowOverride);
    RuleCheckedInsertion insertItemCheckingRules(const PlayoutItem& item, int requestedIndex, bool allowOverride);
    // The engine's own defaults of the rule preferences. The application registers its own
    // afterwards, which replace these (it turns ruleAutoRemovePlayed on).
    static void registerRuleDefaults();

    // --- Segue geometry ------------------------------------------------------------------------
    // Where each row starts, hands over and ends, over the log as it stands now.
    SegueGeometry segueGeometry() const { return SegueGeometry(m_items, m_automaticallyManagedSegueItemIDs, &m_readLengths); }
    // The row at the current index, when that index is inside the log.
    std::optional<PlayoutItem> currentItem() const;
    // The position of the first row with that id, if any.
    std::optional<int> indexOfItem(const QUuid& id) const;
    // The on-air length the deck reports when it is above 0.1 s, else the current row's file
    // length, else 0.
    double currentItemDuration() const;
    // Where the current row hands over, else currentItemDuration().
    double currentItemEndTime() const;
    // Seconds left before the intro point of the current song while the position is more than
    // 0.05 s before it; none otherwise (imaging items have no intro countdown).
    std::optional<double> introRemainingSeconds() const;

    // --- Segues (engine/SegueManager, engine/SegueAnalysis) ------------------------------------
    SegueManager& segues() { return *m_segues; }
    SegueAnalysis& segueAnalysis() { return *m_segueAnalysis; }
    // How rows are scanned for their segues; see SegueAnalysis::setLoadSilenceScan.
    using SilenceScanLoader = SegueAnalysis::SilenceScanLoader;

    // --- Playback clock and schedule (engine/PlayoutSchedule) --------------------------------
    PlayoutSchedule& schedule() { return *m_schedule; }
    const PlayoutSchedule& schedule() const { return *m_schedule; }

    // --- Playback ------------------------------------------------------------------------------
    // True when the row at the index is laid over the row after it.
    bool hasOverlaySegue(int index) const;
    // (Re)starts the 0.1 s playback clock.
    void startClockTimer();

    // --- Hand-over: the overlap start, the prepared start and the fades (engine/HandOver) -----
    HandOver& handOver() { return *m_handOver; }

    // --- Decks: item start, deck state, observers (engine/Decks) ------------------------------
    Decks& decks() { return *m_decks; }
    const Decks& decks() const { return *m_decks; }
    // Sinks are held weakly: the engine never keeps one alive.
    void setMetadataSink(const std::shared_ptr<PlayoutMetadataSink>& sink) { m_metadataSink = sink; }
    void setRecordingControlSink(const std::shared_ptr<PlayoutRecordingControlSink>& sink)
    {
        m_recordingControlSink = sink;
    }
    // What the Playback menu asks, as the same call of Decks.
    bool isActiveItemBeforeEnd() const;

    // --- Transport and advance (engine/Transport) ---------------------------------------------
    // The live segue point the log view and the Playback menu get back.
    struct LiveSeguePointResult {
        QUuid itemID;
        QUrl sourceURL;
        PlayoutItemType itemType = PlayoutItemType::song;
        double cueOutSeconds = 0;
        double overlapSeconds = 0;
    };
    static constexpr int deckFadeOutSteps = 30;
    Transport& transport() { return *m_transport; }
    // The operator's commands, as the same calls of Transport.
    void play();
    void skipToNext();
    std::optional<LiveSeguePointResult> markLiveSeguePoint();
    void stop();
    void writeNowPlayingFile();
    // Rows whose file was found missing when they were due; kept for this run only. Automatic
    // starts pass over them and the schedule leaves them out until their file is back.
    bool isMarkedMissing(const QUuid& itemID) const
    {
        return m_missingItemIDs.contains(itemID) || m_undecodableItemIDs.contains(itemID);
    }

    // --- Overlay player (engine/OverlayPlayback) -----------------------------------------------
    OverlayPlayback& overlay() { return *m_overlay; }

signals:
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void rowsChanged(int first, int last);
    void rowsMoved(int first, int last, int destination);
    void rowsReset();

    void currentIndexChanged();
    void isPlayingChanged();
    void awaitingManualAdvanceAtStopPointChanged();
    void continuationItemIDChanged();
    void currentPlaybackTimeChanged();
    void currentPlaybackDurationChanged();
    void segueScanProgressTextChanged();
    void isSegueScanRunningChanged();
    void playbackScheduleAnchorDateChanged();
    void playbackScheduleAnchorItemIDChanged();
    void automaticallyManagedSegueItemIDsChanged();
    void lastScheduledTimeClockRefreshChanged();
    void playHistoryChanged();
    // The log and history read on a worker are in place.
    void storedFilesLoaded();

    void activeDeckChanged();
    void deckAActiveItemIDChanged();
    void deckBActiveItemIDChanged();
    void overlayActiveItemIDChanged();
    void fadingOutDeckChanged();
    void preparedOverlapStartChanged();
    void currentDuckingMultiplierChanged();
    void microphoneDuckingMultiplierChanged();
    void voiceTrackDuckingMultiplierChanged();
    void overlayDuckingMultiplierChanged();
    void lastCombinedDuckingTargetChanged();
    void lastCombinedDuckingDurationChanged();
    void deckAVolumeMultiplierChanged();
    void deckBVolumeMultiplierChanged();
    void deckAManualVolumeMultiplierChanged();
    void deckBManualVolumeMultiplierChanged();
    void deckAPlaybackGainChanged();
    void deckBPlaybackGainChanged();
    void overlayPlaybackGainChanged();

private:
    // The engine's parts work on its log and timers directly.
    friend class Decks;
    friend class HandOver;
    friend class LogPersistence;
    friend class OverlayPlayback;
    friend class PlayoutSchedule;
    friend class ProgramOutput;
    friend class SegueManager;
    friend class SegueAnalysis;
    friend class Transport;

    // The id of the row at the current index, when that index is inside the log.
    std::optional<QUuid> onAirItemID() const;
    // After an edit that moved rows: the current index names the remembered on-air row again, or
    // nothing when it left the log. Without a remembered row the index stays as it is.
    void followOnAirItem(const std::optional<QUuid>& onAirID);
    // Changes one row in place and announces it; ignores an index outside the list.
    template <typename Edit>
    void editItem(int index, Edit&& edit);
    // After the rows were changed: stores the current index that goes with the new rows, then
    // announces the rows and, when it moved, the index, so a listener always sees both in step.
    void announceRowEdit(std::optional<int> newCurrentIndex, const std::function<void()>& announceRows);
    // The id of the first row after `index` that is not among `leaving`.
    std::optional<QUuid> firstRowAfter(int index, const QSet<int>& leaving) const;
    void afterReorder(double saveDelay);
    void cancelTimer(TimerId& timer);
    // Re-plans the hand-over of the row on air when playback runs and that row is playing.
    void rescheduleTransitionIfPlaying();
    // New rows from records, order kept (see makePlayoutItem in ShowSnapshotItem.h).
    static QList<PlayoutItem> makePlayoutItems(const QList<ShowSnapshotItem>& records, bool preservingStatus);
    // Voice-track rows of a show or saved segue whose file states no exact length: their file is
    // counted in the background, and each row found again by id that still has no scan takes it
    // (recalculated, re-planned, saved after 0.2 s).
    void fillVoiceTrackLengths(const QList<PlayoutItem>& rows);

    // State only the parts set.
    void setOverlayActiveItemID(std::optional<QUuid> id);
    void setFadingOutDeck(std::optional<Deck> deck);
    // Always announces.
    void setPreparedOverlapStart(std::shared_ptr<PreparedOverlapStart> start);
    void setPlaybackScheduleAnchorItemID(std::optional<QUuid> id);
    void setDeckPlaybackGain(Deck deck, float gain);
    // Which deck the player is; none for the overlay player or any other.
    std::optional<Deck> deck(const MediaPlayer* player) const;
    std::shared_ptr<MediaPlayer> deckPlayerHandle(Deck deck) const { return deck == Deck::b ? m_deckB : m_deckA; }

    // The deck players; empty until the playback side creates them.
    MediaPlayer* deckPlayer(Deck deck) const { return deck == Deck::b ? m_deckB.get() : m_deckA.get(); }
    MediaPlayer* activePlayer() const { return deckPlayer(m_activeDeck); }
    static int deckSlot(Deck deck) { return deck == Deck::b ? 1 : 0; }
    static Deck otherDeck(Deck deck) { return deck == Deck::a ? Deck::b : Deck::a; }
    static QString deckLabel(Deck deck) { return deck == Deck::b ? QStringLiteral("B") : QStringLiteral("A"); }
    std::optional<QUuid> deckActiveItemID(Deck deck) const;
    void setDeckActiveItemID(Deck deck, std::optional<QUuid> id);

    Clock& m_clock;

    QList<PlayHistoryEntry> m_playHistory;
    QList<PlayoutItem> m_items;
    // While set, row edits widen this span instead of being announced one by one.
    struct ChangedRowSpan {
        int first = -1;
        int last = -1;
    };
    std::optional<ChangedRowSpan> m_heldRowChanges;
    // The projected end as last worked out, until the rows change; a schedule pass works it out
    // on its way and hands it over as it announces the change.
    mutable std::optional<std::optional<QDateTime>> m_projectedEndDate;
    std::optional<std::optional<QDateTime>> m_projectedEndFromPass;
    bool m_isPlaying = false;
    std::optional<int> m_currentIndex;
    double m_currentPlaybackTime = 0;
    double m_currentPlaybackDuration = 0;
    QString m_segueScanProgressText;
    bool m_isSegueScanRunning = false;
    std::optional<QDateTime> m_playbackScheduleAnchorDate;
    std::optional<QUuid> m_playbackScheduleAnchorItemID;
    QSet<QUuid> m_automaticallyManagedSegueItemIDs;
    // The rows' lengths as read by the last geometries, so a schedule pass reads no text again.
    mutable SegueGeometry::ReadLengths m_readLengths;
    bool m_awaitingManualAdvanceAtStopPoint = false;
    std::optional<QUuid> m_continuationItemID;

    std::shared_ptr<MediaPlayer> m_deckA;
    std::shared_ptr<MediaPlayer> m_deckB;
    Deck m_activeDeck = Deck::a;
    std::shared_ptr<MediaPlayer> m_overlayPlayer;
    std::weak_ptr<PlayoutMetadataSink> m_metadataSink;
    std::weak_ptr<PlayoutRecordingControlSink> m_recordingControlSink;
    QSet<QUuid> m_missingItemIDs;
    QHash<QUuid, QString> m_undecodableItemIDs; // with the file version that failed
    std::optional<QUuid> m_deckAActiveItemID;
    std::optional<QUuid> m_deckBActiveItemID;
    std::optional<QUuid> m_overlayActiveItemID;

    std::shared_ptr<PreparedOverlapStart> m_preparedOverlapStart;
    TimerId m_clockTimer = kNoTimer;
    QDateTime m_lastScheduledTimeClockRefresh;

    float m_currentDuckingMultiplier = 1.0f;
    float m_microphoneDuckingMultiplier = 1.0f;
    float m_voiceTrackDuckingMultiplier = 1.0f;
    float m_overlayDuckingMultiplier = 1.0f;
    float m_lastCombinedDuckingTarget = 1.0f;
    double m_lastCombinedDuckingDuration = 0;
    std::optional<Deck> m_fadingOutDeck;
    float m_deckAVolumeMultiplier = 1.0f;
    float m_deckBVolumeMultiplier = 1.0f;
    float m_deckAManualVolumeMultiplier = 1.0f;
    float m_deckBManualVolumeMultiplier = 1.0f;
    float m_deckAPlaybackGain = 1.0f;
    float m_deckBPlaybackGain = 1.0f;
    float m_overlayPlaybackGain = 1.0f;

    SerialQueue m_segueAnalysisQueue{QStringLiteral("Kestovane.Playout.SegueAnalysis")};

    // The parts: made in the constructor, gone before the members they use.
    std::unique_ptr<LogPersistence> m_persistence = std::make_unique<LogPersistence>(*this);
    std::unique_ptr<ProgramOutput> m_programOutput; // made in the constructor
    std::unique_ptr<Decks> m_decks; // made in the constructor
    std::unique_ptr<OverlayPlayback> m_overlay; // made in the constructor
    std::unique_ptr<HandOver> m_handOver; // made in the constructor
    std::unique_ptr<PlayoutSchedule> m_schedule; // made in the constructor
    std::unique_ptr<Transport> m_transport; // made in the constructor
    std::unique_ptr<SegueManager> m_segues = std::make_unique<SegueManager>(*this);
    std::unique_ptr<SegueAnalysis> m_segueAnalysis = std::make_unique<SegueAnalysis>(*this, *m_segues);
};

template <typename Edit>
void PlayoutEngine::editItem(int index, Edit&& edit)
{
    if (!isValidIndex(index)) {
        return;
    }
    edit(m_items[index]);
    if (m_heldRowChanges) {
        ChangedRowSpan& span = *m_heldRowChanges;
        span.first = span.first < 0 ? index : std::min(span.first, index);
        span.last = std::max(span.last, index);
        return;
    }
    emit rowsChanged(index, index);
}

} // namespace kestovane
