#include "playout/engine/Decks.h"
#include "playout/engine/PlayoutSchedule.h"

#include "platform/audio/MediaPlayer.h"
#include "playout/DurationText.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/Transport.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The engine on the wall clock: the 0.1 s tick that follows the on-air deck, the projected start
// of every row, the projected end of the log and its backtiming, and the seek within the on-air
// row.

namespace kestovane {

namespace {

using PlayoutStatus = PlayoutItem::PlayoutStatus;

// A row whose length nothing tells advances the schedule by three minutes.
constexpr double kUnknownRowSeconds = 180.0;
constexpr double kShortestRowSeconds = 0.05;
// A scheduled time that would move by less than this keeps its value, so views are not told.
constexpr qint64 kScheduledTimeToleranceMs = 50;

QDateTime plusSeconds(const QDateTime& date, double seconds)
{
    return date.addMSecs(std::llround(seconds * 1000.0));
}

double secondsFrom(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

double scheduleSecondsNotNegative(double value)
{
    return value > 0 ? value : 0.0;
}

double finitePositionOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0;
}

// A moment below 0 counts as reached from the very start.
bool hasReached(double position, double due)
{
    return due >= 0 ? position >= due : position >= 0;
}

// The lengths the schedule advances by, measured on one log. Each row's end, start offset and
// overlap are worked out once: a pass asks for them several times per row, and on a long log
// those lookups were most of the pass. The log must stand still while the lengths are used.
class RowLengths {
public:
    explicit RowLengths(const QList<PlayoutItem>& items, const SegueGeometry& geometry)
        : m_items(items)
        , m_geometry(geometry)
    {
    }

    double startOffset(int index) const { return measuresOf(index).startOffset; }

    // Seconds of the row that sound, from its start offset to where it hands over.
    std::optional<double> playedLength(int index) const
    {
        const Measures& row = measuresOf(index);
        if (row.end) {
            return std::max(*row.end - row.startOffset, kShortestRowSeconds);
        }
        if (const auto text = textSeconds(index)) {
            const auto& scan = std::as_const(m_items)[index].silenceScan;
            const double leading = scan ? scan->audioStartSeconds : 0.0;
            const double trailing = scan ? scan->duration - scan->audioEndSeconds : 0.0;
            return std::max(*text - leading - trailing, kShortestRowSeconds);
        }
        return std::nullopt;
    }

    double overlap(int index) const { return measuresOf(index).overlap; }

    // How far the recalculated schedule moves on past a queued row.
    double step(int index) const
    {
        if (const auto length = playedLength(index)) {
            return std::max(*length - overlap(index), kShortestRowSeconds);
        }
        return kUnknownRowSeconds;
    }

    // The same for a provisional start, where a row without an end point counts its whole text.
    double provisionalStep(int index) const
    {
        if (measuresOf(index).end) {
            return step(index);
        }
        if (const auto text = textSeconds(index)) {
            return std::max(*text - overlap(index), kShortestRowSeconds);
        }
        return kUnknownRowSeconds;
    }

    // How long the row runs from its scheduled time, for the projected end.
    double runTime(int index) const
    {
        const Measures& row = measuresOf(index);
        if (row.end) {
            return std::max(*row.end - row.startOffset, kShortestRowSeconds);
        }
        if (const auto text = textSeconds(index)) {
            const double overlapBefore = index > 0 ? overlap(index - 1) : 0.0;
            return std::max(*text - overlapBefore, kShortestRowSeconds);
        }
        return kUnknownRowSeconds;
    }

private:
    struct Measures {
        std::optional<double> end;
        double startOffset = 0;
        double overlap = 0;
    };

    Measures measure(int index) const
    {
        double offset = m_geometry.leadingTrimSeconds(index);
        if (const auto incoming = m_geometry.incomingSegue(index)) {
            offset += scheduleSecondsNotNegative(incoming->trimTrackBStartSeconds);
        }
        return {m_geometry.segueEndTime(index), scheduleSecondsNotNegative(offset), m_geometry.scheduledOverlapSeconds(index)};
    }

    const Measures& measuresOf(int index) const
    {
        if (index < 0 || index >= m_items.size()) {
            m_outside = measure(index);
            return m_outside;
        }
        if (m_measures.empty()) {
            m_measures.resize(std::size_t(m_items.size()));
        }
        std::optional<Measures>& known = m_measures[std::size_t(index)];
        if (!known) {
            known = measure(index);
        }
        return *known;
    }

    std::optional<double> textSeconds(int index) const
    {
        const auto& text = std::as_const(m_items)[index].duration;
        if (!text) {
            return std::nullopt;
        }
        const auto seconds = durationSeconds(*text);
        return seconds && std::isfinite(*seconds) ? seconds : std::nullopt;
    }

    const QList<PlayoutItem>& m_items;
    const SegueGeometry& m_geometry;
    mutable std::vector<std::optional<Measures>> m_measures;
    mutable Measures m_outside;
};

// The top of the local hour nearest to `moment`; at exactly half past, the following hour. Worked
// out from the local minutes and seconds of the moment itself, so offsets of half an hour and
// repeated or skipped hours around a clock change give a real top of the hour.
QDateTime nearestLocalTopOfHour(const QDateTime& moment)
{
    const QTime local = moment.toLocalTime().time();
    const qint64 intoHourMs = (qint64(local.minute()) * 60 + local.second()) * 1000 + local.msec();
    const QDateTime hourStart = moment.addMSecs(-intoHourMs);
    return intoHourMs >= 30 * 60 * 1000 ? hourStart.addSecs(3600) : hourStart;
}

// When the last row still to play ends: the latest scheduled start plus run time of the rows not
// yet played; none when no such row has a scheduled time.
std::optional<QDateTime> latestEnd(const QList<PlayoutItem>& rows, const RowLengths& lengths)
{
    std::optional<QDateTime> latest;
    for (int i = 0; i < rows.size(); ++i) {
        const PlayoutItem& item = rows[i];
        if (!item.scheduledTime || item.status == PlayoutItem::PlayoutStatus::played) {
            continue;
        }
        const QDateTime end = plusSeconds(*item.scheduledTime, lengths.runTime(i));
        if (!latest || end > *latest) {
            latest = end;
        }
    }
    return latest;
}

// The same latest end worked out during a pass, as whole milliseconds after the pass's base: a row
// the pass places at the cursor ends a known number of milliseconds after the base, so only rows
// that keep a stored time need date arithmetic. The result is the instant latestEnd finds.
class PassLatestEnd {
public:
    explicit PassLatestEnd(QDateTime base)
        : m_base(std::move(base))
    {
    }
    // A row placed `startMs` after the base.
    void addPlaced(qint64 startMs, double runTime) { take(startMs + std::llround(runTime * 1000.0)); }
    // A row at the time it holds.
    void addStored(const std::optional<QDateTime>& start, double runTime)
    {
        if (start) {
            take(m_base.msecsTo(plusSeconds(*start, runTime)));
        }
    }
    std::optional<QDateTime> value() const
    {
        return m_latest ? std::optional<QDateTime>(m_base.addMSecs(*m_latest)) : std::nullopt;
    }

private:
    void take(qint64 endMs)
    {
        if (!m_latest || endMs > *m_latest) {
            m_latest = endMs;
        }
    }

    QDateTime m_base;
    std::optional<qint64> m_latest;
};

} // namespace

PlayoutSchedule::PlayoutSchedule(PlayoutEngine& engine)
    : m_engine(engine)
{
}

// --- The on-air deck -----------------------------------------------------------------------------------

double PlayoutSchedule::onAirPosition() const
{
    if (const MediaPlayer* player = m_engine.activePlayer(); player && player->hasItem()) {
        return finitePositionOrZero(player->audibleTime());
    }
    return finitePositionOrZero(m_engine.currentPlaybackTime());
}

std::optional<double> PlayoutSchedule::onAirLength(int index) const
{
    if (const MediaPlayer* player = m_engine.activePlayer(); player && player->hasItem()) {
        const double duration = player->duration();
        if (std::isfinite(duration) && duration > 0) {
            return duration;
        }
    }
    return m_engine.segueGeometry().fileDuration(index);
}

// --- The clock -------------------------------------------------------------------------------------------

void PlayoutSchedule::updatePlaybackClock()
{
    const QDateTime now = m_engine.m_clock.now();
    MediaPlayer* player = m_engine.activePlayer();
    const bool onAirRowPlays = m_engine.isPlaying() && m_engine.currentIndex() && m_engine.isValidIndex(*m_engine.currentIndex())
        && m_engine.items()[*m_engine.currentIndex()].status == PlayoutStatus::playing;

    if (onAirRowPlays && player && player->hasItem()) {
        const int index = *m_engine.currentIndex();
        const QUuid itemID = m_engine.items()[index].id;
        const double position = finitePositionOrZero(player->currentTime());
        // What the operator sees follows what is heard, behind the render position by the output's latency.
        const double heard = finitePositionOrZero(player->audibleTime());
        const double duration = onAirLength(index).value_or(0.0);
        m_engine.setCurrentPlaybackTime(heard);
        m_engine.setCurrentPlaybackDuration(duration);
        if (!m_engine.playbackScheduleAnchorDate()) {
            m_engine.setPlaybackScheduleAnchorDate(plusSeconds(now, -heard));
            m_engine.setPlaybackScheduleAnchorItemID(itemID);
        }
        markStalePlayingItemsPlayed();

        // The deck's own end observer may have been missed (a seek past it, a late event).
        const std::optional<double> end = m_engine.segueGeometry().segueEndTime(index);
        if (end && *end > 0.05 && position >= *end - 0.03) {
            m_engine.decks().endDeckItemNow(m_engine.activeDeck(), player, itemID);
            return;
        }
        checkStopPoint(index, position);
        if (secondsFrom(m_engine.lastScheduledTimeClockRefresh(), now) >= PlayoutEngine::activeScheduleRefreshInterval) {
            m_engine.setLastScheduledTimeClockRefresh(now);
            m_engine.transport().refreshMissingMarks();
            recalculateScheduledTimes();
        }
        return;
    }

    m_engine.setCurrentPlaybackTime(0);
    m_engine.setCurrentPlaybackDuration(0);
    const double interval = m_engine.isPlaying() ? PlayoutEngine::activeScheduleRefreshInterval : PlayoutEngine::idleScheduleRefreshInterval;
    if (secondsFrom(m_engine.lastScheduledTimeClockRefresh(), now) >= interval) {
        m_engine.setLastScheduledTimeClockRefresh(now);
        m_engine.transport().refreshMissingMarks();
        recalculateScheduledTimes();
    }
}

void PlayoutSchedule::markStalePlayingItemsPlayed()
{
    QSet<QUuid> held;
    for (const auto& id : {m_engine.deckAActiveItemID(), m_engine.deckBActiveItemID()}) {
        if (id) {
            held.insert(*id);
        }
    }
    for (const QUuid& id : m_engine.overlay().activeItemIDs()) {
        held.insert(id);
    }
    if (held.isEmpty()) {
        return;
    }
    for (int i = 0; i < m_engine.items().size(); ++i) {
        if (m_engine.items()[i].status == PlayoutStatus::playing && !held.contains(m_engine.items()[i].id)) {
            m_engine.editItem(i, [](PlayoutItem& item) { item.status = PlayoutStatus::played; });
        }
    }
}

void PlayoutSchedule::checkStopPoint(int index, double position)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    {
        const SegueGeometry geometry = m_engine.segueGeometry();
        const double overlap = geometry.effectiveOverlapSeconds(index);
        if (!m_engine.hasOverlaySegue(index) && overlap > 0 && geometry.nextPlayableIndex(index)
            && !m_engine.items()[index].stopAfter && m_engine.currentIndex() == index) {
            const double due = geometry.segueEndTime(index).value_or(0.0) - overlap - 0.05;
            if (hasReached(position, due)) {
                m_engine.handOver().performTransition(index);
            }
        }
    }
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const double fadeSeconds = m_engine.items()[index].segueToNext.trackAFadeOutSeconds;
    if (fadeSeconds > 0.05 && m_engine.currentIndex() == index && !m_engine.handOver().isFadeOutRunning()) {
        const double due = m_engine.segueGeometry().segueEndTime(index).value_or(0.0) - fadeSeconds - 0.05;
        if (hasReached(position, due)) {
            startFadeOutFallback(index);
        }
    }
}

void PlayoutSchedule::startFadeOutFallback(int index)
{
    if (MediaPlayer* player = m_engine.activePlayer()) {
        m_engine.handOver().startFadeOut(player, m_engine.activeDeck(), std::max(m_engine.items()[index].segueToNext.trackAFadeOutSeconds, 0.05));
    }
}

void PlayoutSchedule::startOverlapIfDue(int index, double position)
{
    if (!m_engine.isPlaying() || m_engine.currentIndex() != index || !m_engine.isValidIndex(index) || m_engine.items()[index].stopAfter
        || m_engine.hasOverlaySegue(index)) {
        return;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    const double overlap = geometry.scheduledOverlapSeconds(index);
    const std::optional<double> end = geometry.segueEndTime(index);
    if (!(overlap > 0) || !geometry.nextPlayableIndex(index) || !end || !(*end > 0)) {
        return;
    }
    const double start = *end - overlap;
    if (position >= std::max(start, 0.05) - 0.03) {
        m_engine.handOver().performTransition(index);
    }
}

void PlayoutSchedule::seek(double seconds)
{
    if (!m_engine.isPlaying() || !m_engine.currentIndex() || !m_engine.isValidIndex(*m_engine.currentIndex())
        || m_engine.items()[*m_engine.currentIndex()].status != PlayoutStatus::playing) {
        return;
    }
    MediaPlayer* player = m_engine.activePlayer();
    if (!player) {
        return;
    }
    const double requested = std::isnan(seconds) ? 0.0 : seconds;
    const double target = std::max(std::min(requested, m_engine.currentItemDuration()), 0.0);
    m_engine.handOver().cancelOverlapTimer(); // a pending overlap start belongs to the old position

    const QString deckLetter = m_engine.deckLabel(m_engine.activeDeck());
    const int index = *m_engine.currentIndex();
    const QPointer<PlayoutEngine> engine(&m_engine);
    player->seek(target, [engine, deckLetter, index, target](bool) {
        if (engine) {
            engine->schedule().finishSeek(deckLetter, index, target);
        }
    });
}

void PlayoutSchedule::finishSeek(const QString& deckLetter, int index, double position)
{
    if (auto sink = m_engine.m_recordingControlSink.lock()) {
        sink->didSeek(m_engine, deckLetter, position);
    }
    m_engine.setCurrentPlaybackTime(position);
    if (m_engine.isValidIndex(index)) {
        const QDateTime start = plusSeconds(m_engine.m_clock.now(), -position);
        m_engine.editItem(index, [&start](PlayoutItem& item) { item.scheduledTime = start; });
        m_engine.setPlaybackScheduleAnchorDate(start);
        m_engine.setPlaybackScheduleAnchorItemID(m_engine.items()[index].id);
    }
    startOverlapIfDue(index, position);
    m_engine.handOver().rescheduleTransition(index);
    recalculateScheduledTimes();
}

// --- The schedule ----------------------------------------------------------------------------------------

void PlayoutSchedule::recalculateScheduledTimes()
{
    // A nested pass (a setter that recalculates) adds to the outer one's span.
    if (m_engine.m_heldRowChanges) {
        writeScheduledTimes();
        return;
    }
    m_engine.m_heldRowChanges = PlayoutEngine::ChangedRowSpan{};
    const std::optional<QDateTime> end = writeScheduledTimes();
    const PlayoutEngine::ChangedRowSpan span = *std::exchange(m_engine.m_heldRowChanges, std::nullopt);
    if (span.first >= 0) {
        m_engine.m_projectedEndFromPass = end;
        emit m_engine.rowsChanged(span.first, span.last);
    }
}

void PlayoutSchedule::takeProjectedEndDate()
{
    m_engine.m_projectedEndDate = std::exchange(m_engine.m_projectedEndFromPass, std::nullopt);
}

std::optional<QDateTime> PlayoutSchedule::writeScheduledTimes()
{
    const QDateTime now = m_engine.m_clock.now();
    // Reads go through a const view: a non-const read would copy a list shared with a pending save.
    const QList<PlayoutItem>& rows = m_engine.items();
    const SegueGeometry geometry = m_engine.segueGeometry();
    const RowLengths lengths(rows, geometry);
    // The cursor is a base moment and seconds after it, so the steps add up without rounding. A
    // stopped log counts from now: an anchor left from the last run would make every row late.
    QDateTime cursorBase = m_engine.isPlaying() ? m_engine.playbackScheduleAnchorDate().value_or(now) : now;
    double cursorSeconds = 0;

    if (m_engine.currentIndex() && m_engine.isValidIndex(*m_engine.currentIndex())
        && rows[*m_engine.currentIndex()].status == PlayoutStatus::playing) {
        const int index = *m_engine.currentIndex();
        const double position = onAirPosition();
        const std::optional<double> duration = onAirLength(index);
        if (duration && *duration > 0) {
            const QUuid itemID = rows[index].id;
            QDateTime start;
            if (m_engine.playbackScheduleAnchorDate() && m_engine.playbackScheduleAnchorItemID() == itemID) {
                start = *m_engine.playbackScheduleAnchorDate();
            } else {
                start = rows[index].scheduledTime.value_or(plusSeconds(now, -position));
            }
            setScheduledTime(start, index);
            m_engine.setPlaybackScheduleAnchorDate(start);
            m_engine.setPlaybackScheduleAnchorItemID(itemID);
            const double end = geometry.segueEndTime(index).value_or(*duration);
            cursorBase = now;
            cursorSeconds = scheduleSecondsNotNegative(end - position - lengths.overlap(index));
        }
    }

    PassLatestEnd latest(cursorBase);
    for (int i = 0; i < rows.size(); ++i) {
        switch (rows[i].status) {
        case PlayoutStatus::queued:
            if (m_engine.isMarkedMissing(rows[i].id)) {
                setScheduledTime(std::nullopt, i);
            } else if (m_engine.hasOverlaySegue(i)) {
                // Hung on its carrier (the row that follows, which starts at the cursor).
                const QDateTime base = overlayScheduleBase(i).value_or(plusSeconds(cursorBase, cursorSeconds));
                setScheduledTime(plusSeconds(base, scheduleSecondsNotNegative(rows[i].segueToNext.overlayStartSeconds)), i);
                latest.addStored(rows[i].scheduledTime, lengths.runTime(i));
            } else {
                const qint64 startMs = std::llround(cursorSeconds * 1000.0);
                if (setScheduledTime(cursorBase.addMSecs(startMs), i)) {
                    latest.addPlaced(startMs, lengths.runTime(i));
                } else {
                    latest.addStored(rows[i].scheduledTime, lengths.runTime(i));
                }
                cursorSeconds += lengths.step(i);
            }
            break;
        case PlayoutStatus::played:
            setScheduledTime(std::nullopt, i);
            break;
        case PlayoutStatus::playing:
            latest.addStored(rows[i].scheduledTime, lengths.runTime(i));
            break;
        }
    }
    return latest.value();
}

bool PlayoutSchedule::setScheduledTime(std::optional<QDateTime> date, int index)
{
    if (!m_engine.isValidIndex(index)) {
        return false;
    }
    const std::optional<QDateTime>& old = m_engine.items()[index].scheduledTime;
    if (!old && !date) {
        return true;
    }
    if (old && date && std::abs(old->msecsTo(*date)) < kScheduledTimeToleranceMs) {
        return false;
    }
    m_engine.editItem(index, [&date](PlayoutItem& item) { item.scheduledTime = date; });
    return true;
}

// The overlays at the very end of the log have no carrier to start from; they hang on the row
// before them.
std::optional<QDateTime> PlayoutSchedule::overlayScheduleBase(int index) const
{
    const SegueGeometry geometry = m_engine.segueGeometry();
    if (!m_engine.hasOverlaySegue(index) || geometry.carrierAfter(index)) {
        return std::nullopt;
    }
    const int before = geometry.overlayRunStart(index) - 1;
    return before >= 0 ? m_engine.items()[before].scheduledTime : std::nullopt;
}

QDateTime PlayoutSchedule::projectedStartDate(int index) const
{
    const SegueGeometry geometry = m_engine.segueGeometry();
    const RowLengths lengths(m_engine.items(), geometry);
    double seconds = 0;
    const int end = std::min(index, int(m_engine.items().size()));
    for (int i = 0; i < end; ++i) {
        if (m_engine.items()[i].status == PlayoutStatus::queued && !m_engine.hasOverlaySegue(i)
            && !m_engine.isMarkedMissing(m_engine.items()[i].id)) {
            seconds += lengths.provisionalStep(i);
        }
    }
    return plusSeconds(m_engine.playbackScheduleAnchorDate().value_or(m_engine.m_clock.now()), seconds);
}

std::optional<QDateTime> PlayoutSchedule::projectedEndDate() const
{
    if (!m_engine.m_projectedEndDate) {
        const SegueGeometry geometry = m_engine.segueGeometry();
        m_engine.m_projectedEndDate = latestEnd(m_engine.items(), RowLengths(m_engine.items(), geometry));
    }
    return *m_engine.m_projectedEndDate;
}

std::optional<QString> PlayoutSchedule::backtimingStatusText() const
{
    const std::optional<QDateTime> end = projectedEndDate();
    if (!end) {
        return std::nullopt;
    }
    const double delta = secondsFrom(nearestLocalTopOfHour(*end), *end);
    if (std::abs(delta) < 0.5) {
        return QStringLiteral("On time");
    }
    if (delta > 0) {
        return QStringLiteral("Overrun ") + formatMinutesSeconds(delta);
    }
    return QStringLiteral("Underrun ") + formatMinutesSeconds(-delta);
}

std::optional<double> PlayoutSchedule::playStartOffset(int index) const
{
    if (!m_engine.isValidIndex(index)) {
        return std::nullopt;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    return RowLengths(m_engine.items(), geometry).startOffset(index);
}

} // namespace kestovane
