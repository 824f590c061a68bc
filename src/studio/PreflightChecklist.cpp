/*
 * Turns a snapshot of the studio into checklist rows, each with a title, a text and a level. build
 * is the entry: it settles the queue count, the missing files and the current item, then appends
 * the rows in a fixed order. Rules with several cases sit in helpers where the first test that
 * matches decides the row, so the order of the tests ranks the problems. Nothing is kept between
 * calls, and worstLevel reduces a finished list to one verdict.
 */
#include "studio/PreflightChecklist.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestovane {

namespace {

using Level = OnAirSafetyLevel;
using Status = PlayoutItem::PlayoutStatus;

// A random (version 4) id from the process's seeded generator. QUuid::createUuid draws on the
// system source, which reads the processor's hardware generator for every word and costs more
// than the rest of an evaluation; the banner evaluates at every redraw, and these ids only need
// to be unique, not secret.
QUuid freshCheckId()
{
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    QUuid id;
    id.data1 = words[0];
    id.data2 = ushort(words[1]);
    // The upper half of the second word loses its top four bits to the version number: 0xABCD1234
    // gives data2 0x1234 and data3 0x4BCD.
    id.data3 = ushort((words[1] >> 16 & 0x0fff) | 0x4000);
    for (int i = 0; i < 4; ++i) {
        id.data4[i] = uchar(words[2] >> (8 * i));
        id.data4[4 + i] = uchar(words[3] >> (8 * i));
    }
    // The top two bits become 10, the standard UUID variant, so 0xFF turns into 0xBF. This has to
    // follow the loop, which writes the whole byte.
    id.data4[0] = uchar((id.data4[0] & 0x3f) | 0x80);
    return id;
}

OnAirSafetyCheck check(const QString& title, const QString& detail, Level level)
{
    return {freshCheckId(), title, detail, level};
}

// Shared by the count in build and the search for the next item, so both agree on what is queued.
bool isQueued(const PlayoutItem& item)
{
    return item.status == Status::queued;
}

} // namespace

// Looks behind the current row first, then wraps to the first queued row of the whole list. With
// rows 0 and 3 queued, current 1 gives row 3 and current 3 gives row 0.
std::optional<PlayoutItem> PreflightChecklist::nextQueuedItem(const QList<PlayoutItem>& items, std::optional<int> currentIndex)
{
    // No current index starts at row 0. The clamp turns a negative index into row 0 and one past
    // the end into an empty search, which leaves only the wrap.
    const int start = std::clamp(currentIndex ? *currentIndex + 1 : 0, 0, int(items.size()));
    for (int i = start; i < items.size(); ++i) {
        if (isQueued(items[i])) {
            return items[i];
        }
    }
    const auto first = std::find_if(items.begin(), items.end(), isQueued);
    return first == items.end() ? std::nullopt : std::optional<PlayoutItem>(*first);
}

// A disabled input passes whatever its permission or mute state, and a denied permission outranks
// mute and clipping.
OnAirSafetyLevel PreflightChecklist::microphoneCheckLevel(const Inputs& in)
{
    if (!in.inputEnabled) {
        return Level::ok;
    }
    if (in.microphonePermissionDenied) {
        return Level::actionNeeded;
    }
    return in.inputMuted || in.microphoneClipDetected ? Level::warning : Level::ok;
}

// The present state outranks an earlier error: a live stream is ok and a connecting one only
// warns, even with hasBroadcastError set. When idle without an error, an enabled profile warns,
// and an unreadable one counts as disabled.
OnAirSafetyLevel PreflightChecklist::broadcastCheckLevel(const Inputs& in)
{
    if (in.isStreaming) {
        return Level::ok;
    }
    if (in.isConnecting) {
        return Level::warning;
    }
    if (in.hasBroadcastError) {
        return Level::actionNeeded;
    }
    return in.selectedProfileEnabled.value_or(false) ? Level::warning : Level::ok;
}

QString PreflightChecklist::metadataCheckDetail(const Inputs& in)
{
    if (!in.lastMetadataStatus || in.lastMetadataStatus->isEmpty()) {
        return QStringLiteral("No metadata sent this session.");
    }
    return *in.lastMetadataStatus + QLatin1Char(' ') + in.lastMetadataValue.value_or(QString());
}

// Relies on the enum values rising with severity; an empty list gives ok.
OnAirSafetyLevel PreflightChecklist::worstLevel(const QList<OnAirSafetyCheck>& checks)
{
    Level worst = Level::ok;
    for (const OnAirSafetyCheck& c : checks) {
        worst = std::max(worst, c.level);
    }
    return worst;
}

// Mute and volume say nothing when no device takes the program. Under Hear On-Air the local
// output is muted on purpose: the on-air monitor plays the program instead, and is judged.
OnAirSafetyCheck PreflightChecklist::programOutputCheck(const Inputs& in)
{
    const QString title = QStringLiteral("Program Output");
    if (in.programDeviceProblem) {
        return check(title, QStringLiteral("No output device: ") + *in.programDeviceProblem + QLatin1Char('.'), Level::actionNeeded);
    }
    // While Hear On-Air is held, the main mute and volume are not consulted; the monitor must both
    // play and have a volume above zero.
    if (in.hearOnAirHeld) {
        if (!in.onAirMonitorPlaying) {
            return check(title, QStringLiteral("Hear On-Air is on but the on-air monitor is not playing."), Level::actionNeeded);
        }
        if (in.onAirMonitorVolume <= 0) {
            return check(title, QStringLiteral("On-air monitor volume is at 0%."), Level::actionNeeded);
        }
        return check(title, QStringLiteral("The on-air monitor plays the program (Hear On-Air)."), Level::ok);
    }
    return check(title, in.mainMuted ? QStringLiteral("Main output is muted.") : QStringLiteral("Main output is available."),
        in.mainMuted || in.mainVolume <= 0 ? Level::actionNeeded : Level::ok);
}

// Hear On-Air silences the preview on purpose, so that nothing sounds over the on-air monitor.
OnAirSafetyCheck PreflightChecklist::previewOutputCheck(const Inputs& in)
{
    const QString title = QStringLiteral("Preview Output");
    // A missing device only warns here, while the program row demands action for the same problem.
    if (in.previewDeviceProblem) {
        return check(title, QStringLiteral("No output device: ") + *in.previewDeviceProblem + QLatin1Char('.'), Level::warning);
    }
    if (in.hearOnAirHeld) {
        return check(title, QStringLiteral("Preview output is silenced while Hear On-Air plays the program."), Level::ok);
    }
    return check(title, in.previewVolume > 0 ? QStringLiteral("Preview output is available.") : QStringLiteral("Preview volume is at 0%."),
        in.previewVolume <= 0 ? Level::warning : Level::ok);
}

QList<OnAirSafetyCheck> PreflightChecklist::build(const Inputs& in)
{
    const int queued = int(std::count_if(in.items.begin(), in.items.end(), isQueued));
    int missing = in.missingFileCount.value_or(0);
    if (!in.missingFileCount) {
        for (const PlayoutItem& item : in.items) {
            // Without a test function each row counts as missing, so three rows give 3. The null
            // test comes first because calling an empty std::function throws.
            missing += !in.isFileMissing || in.isFileMissing(item.url) ? 1 : 0;
        }
    }
    // An index outside the list is treated as no current item. The pointer refers into the
    // caller's snapshot and is used only during this call.
    const bool validCurrent = in.currentIndex && *in.currentIndex >= 0 && *in.currentIndex < in.items.size();
    const PlayoutItem* current = validCurrent ? &in.items[*in.currentIndex] : nullptr;

    QList<OnAirSafetyCheck> checks;
    checks.reserve(11);
    checks.append(programOutputCheck(in));
    checks.append(previewOutputCheck(in));
    {
        QString detail = QStringLiteral("No queued items.");
        if (queued > 0) {
            // With at least one queued row the wrapping search finds one, even if all of them lie
            // before the current row.
            const auto next = nextQueuedItem(in.items, in.currentIndex);
            detail = QString::number(queued) + QStringLiteral(" queued. Next: ") + (next ? next->title : QString());
        }
        // None queued needs action, one or two warn, three or more are ok.
        checks.append(check(QStringLiteral("Queue"), detail,
            queued == 0 ? Level::actionNeeded : queued <= 2 ? Level::warning : Level::ok));
    }
    // A missing current item matters only during playback; a stopped log without one is ok.
    checks.append(check(QStringLiteral("Current Item"),
        current ? current->title : in.isPlaying ? QStringLiteral("No current item.") : QStringLiteral("Playback stopped."),
        in.isPlaying && !current ? Level::actionNeeded : Level::ok));
    checks.append(check(QStringLiteral("File Access"),
        missing == 0 ? QStringLiteral("All queued files are reachable.")
                     : QString::number(missing) + (missing == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) + QStringLiteral(" missing."),
        missing > 0 ? Level::actionNeeded : Level::ok));
    const bool unknownDuration = current && !current->duration.has_value();
    checks.append(check(QStringLiteral("Durations"),
        unknownDuration ? QStringLiteral("Current item has no duration.") : QStringLiteral("Current item duration is known."),
        unknownDuration ? Level::warning : Level::ok));
    checks.append(check(QStringLiteral("Microphone"), in.microphoneStatusText, microphoneCheckLevel(in)));
    // A running recording is ok whatever the folder flag says.
    checks.append(check(QStringLiteral("Recording"),
        in.isRecording ? QStringLiteral("Recording active.")
                       : in.hasRecordingFolder ? QStringLiteral("Recording folder set.") : QStringLiteral("No recording folder set."),
        !in.isRecording && !in.hasRecordingFolder ? Level::warning : Level::ok));
    checks.append(check(QStringLiteral("Broadcast"), in.broadcastStatusText, broadcastCheckLevel(in)));
    // Only the start of the status is compared, with case: "OK 200" passes and "ok" warns. No
    // status at all is ok, since nothing has failed yet.
    checks.append(check(QStringLiteral("Metadata"), metadataCheckDetail(in),
        !in.lastMetadataStatus || in.lastMetadataStatus->startsWith(QStringLiteral("OK")) ? Level::ok : Level::warning));
    // A watch that no longer hears the program cannot vouch for it.
    if (in.isProgramFeedStale) {
        checks.append(check(QStringLiteral("Dead Air"), QStringLiteral("No program feed."), Level::actionNeeded));
    } else if (in.isDeadAirDetected) {
        // Rounds to whole seconds, halves upwards: 12.4 reads 12 and 12.5 reads 13.
        checks.append(check(QStringLiteral("Dead Air"),
            QStringLiteral("Silence for %1 seconds.").arg(qint64(std::llround(in.deadAirSeconds))), Level::actionNeeded));
    } else {
        checks.append(check(QStringLiteral("Dead Air"), QStringLiteral("Program signal present or below threshold."), Level::ok));
    }
    return checks;
}

} // namespace kestovane
