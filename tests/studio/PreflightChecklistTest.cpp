/*
 * Tests the checklist as a function from plain inputs to eleven rows, with no services behind it.
 * One set of inputs makes every row ok; each case in the table alters a fresh copy of it, builds
 * the list and judges a single row by its text and level. Because a case looks at one row only,
 * the same change can appear several times with different rows. The last test covers the ids, the
 * worst level and the conversion from raw numbers.
 */
#include "../playout/PlayoutTestItems.h"

#include "studio/PreflightChecklist.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <vector>

namespace kestovane::test {
namespace {

using Level = OnAirSafetyLevel;
using Status = PlayoutItem::PlayoutStatus;
using Inputs = PreflightChecklist::Inputs;

// The enumerators are used as indexes into the built list, so they must follow its order. The enum
// is unscoped so that a Row converts to an index without a cast.
enum Row { program, preview, queue, current, files, durations, microphone, recording, broadcast, metadata, deadAir };

// A studio that is ready for air: every check ok.
Inputs readyStudio()
{
    Inputs in;
    // One playing row and three queued ones. Three are enough for the queue row to be ok; two
    // already give a warning.
    in.items = {songRow(QStringLiteral("Now"), {}, Status::playing), songRow(QStringLiteral("A")), songRow(QStringLiteral("B")),
        songRow(QStringLiteral("C"))};
    in.items[0].duration = QStringLiteral("3:07");
    in.currentIndex = 0;
    in.isPlaying = true;
    in.microphoneStatusText = QStringLiteral("Microphone ready");
    in.hasRecordingFolder = true;
    in.broadcastStatusText = QStringLiteral("Not connected");
    // A function that answers false for each file. Leaving it empty is not the same: with no count
    // given either, every row would then be missing.
    in.isFileMissing = [](const QUrl&) { return false; };
    return in;
}

TEST(PreflightChecklistTest, AReadyStudioIsAllOkInTheFixedOrder)
{
    const auto checks = PreflightChecklist::build(readyStudio());
    QStringList titles;
    for (const auto& c : checks) {
        titles.append(c.title);
        EXPECT_EQ(c.level, Level::ok) << c.title.toStdString() << ": " << c.detail.toStdString();
    }
    // The order matters as much as the titles, since rows are picked by position elsewhere in
    // these tests.
    EXPECT_EQ(titles.join(','), QStringLiteral("Program Output,Preview Output,Queue,Current Item,File Access,Durations,"
                                               "Microphone,Recording,Broadcast,Metadata,Dead Air"));
    EXPECT_EQ(PreflightChecklist::worstLevel(checks), Level::ok);
}

TEST(PreflightChecklistTest, EachCheckReadsItsInputs)
{
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        // The one row this case judges; a change may affect others, which go unchecked here.
        Row row;
        QString detail;
        Level level;
    };
    // Replaces the log with rows T0, T1 and so on, one per status, but leaves currentIndex alone,
    // so the case must set it. With queued, playing, queued, queued and the first row removed, T1
    // plays and T2 is next. When queued rows stand only before the current one, the next is taken
    // from the top of the log: T0.
    const auto queuedOnly = [](Inputs& in, std::vector<Status> statuses) {
        in.items.clear();
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            in.items.append(songRow(QStringLiteral("T%1").arg(i), {}, statuses[i]));
        }
    };
    // Hear On-Air holds the local outputs silent: the program and preview rows judge the on-air
    // monitor, so a station that plays and is heard there is not "Action Needed".
    const auto hearOnAir = [](Inputs& in) {
        in.hearOnAirHeld = true;
        // Muted output and a preview volume of 0 would normally give "Action Needed" and a
        // warning. Setting both here proves that the hold is judged first, and that the monitor's
        // own state decides: not playing or at 0% is again "Action Needed".
        in.mainMuted = true;
        in.previewVolume = 0;
        in.onAirMonitorPlaying = true;
        in.onAirMonitorVolume = 70;
    };
    // A device problem outranks the other states, even with Hear On-Air held. The same reason
    // weighs differently by row: "Action Needed" for the program, only a warning for the preview.
    const auto noServer = [](Inputs& in) {
        in.programDeviceProblem = QStringLiteral("No sound server is reachable");
        in.previewDeviceProblem = QStringLiteral("No sound server is reachable");
    };
    // Where several conditions hold at once, the cases fix which one wins. A disabled microphone
    // is ok even when permission is denied; once enabled, denied outranks muted. Live streaming
    // outranks a broadcast error, and so does connecting, but only as a warning. A missing-file
    // count from the caller outranks the per-file function: 3 gives 3 although the function finds
    // none, and 0 gives none although there is no function. An absent duration is a warning, while
    // an empty one passes as known.
    const std::vector<Case> cases = {
        {"muted", [](Inputs& in) { in.mainMuted = true; }, program, QStringLiteral("Main output is muted."), Level::actionNeeded},
        {"muted, monitor playing without Hear On-Air", [](Inputs& in) { in.mainMuted = true; in.onAirMonitorPlaying = true; in.onAirMonitorVolume = 70; },
            program, QStringLiteral("Main output is muted."), Level::actionNeeded},
        {"Hear On-Air heard", hearOnAir, program, QStringLiteral("The on-air monitor plays the program (Hear On-Air)."), Level::ok},
        {"Hear On-Air, preview", hearOnAir, preview, QStringLiteral("Preview output is silenced while Hear On-Air plays the program."), Level::ok},
        {"Hear On-Air, monitor not playing", [&](Inputs& in) { hearOnAir(in); in.onAirMonitorPlaying = false; }, program,
            QStringLiteral("Hear On-Air is on but the on-air monitor is not playing."), Level::actionNeeded},
        {"Hear On-Air, monitor at 0%", [&](Inputs& in) { hearOnAir(in); in.onAirMonitorVolume = 0; }, program,
            QStringLiteral("On-air monitor volume is at 0%."), Level::actionNeeded},
        {"Hear On-Air, no sound server", [&](Inputs& in) { hearOnAir(in); noServer(in); }, program,
            QStringLiteral("No output device: No sound server is reachable."), Level::actionNeeded},
        {"no sound server, preview", noServer, preview, QStringLiteral("No output device: No sound server is reachable."), Level::warning},
        {"Hear On-Air, no sound server, preview", [&](Inputs& in) { hearOnAir(in); noServer(in); }, preview,
            QStringLiteral("No output device: No sound server is reachable."), Level::warning},
        {"volume 0", [](Inputs& in) { in.mainVolume = 0; }, program, QStringLiteral("Main output is available."), Level::actionNeeded},
        {"no output device", [](Inputs& in) { in.programDeviceProblem = QStringLiteral("No sound server is reachable"); }, program,
            QStringLiteral("No output device: No sound server is reachable."), Level::actionNeeded},
        {"preview 0", [](Inputs& in) { in.previewVolume = 0; }, preview, QStringLiteral("Preview volume is at 0%."), Level::warning},
        {"empty log", [](Inputs& in) { in.items.clear(); in.currentIndex.reset(); in.isPlaying = false; }, queue,
            QStringLiteral("No queued items."), Level::actionNeeded},
        {"empty log, stopped", [](Inputs& in) { in.items.clear(); in.currentIndex.reset(); in.isPlaying = false; }, current,
            QStringLiteral("Playback stopped."), Level::ok},
        {"empty log, files", [](Inputs& in) { in.items.clear(); in.isFileMissing = [](const QUrl&) { return true; }; }, files,
            QStringLiteral("All queued files are reachable."), Level::ok},
        {"two queued", [&](Inputs& in) { queuedOnly(in, {Status::queued, Status::playing, Status::queued, Status::queued}); in.currentIndex = 1; in.items.removeFirst(); in.currentIndex = 0; },
            queue, QStringLiteral("2 queued. Next: T2"), Level::warning},
        {"queued only before the current", [&](Inputs& in) { queuedOnly(in, {Status::queued, Status::queued, Status::playing, Status::played, Status::queued}); in.currentIndex = 2; in.items.removeLast(); },
            queue, QStringLiteral("2 queued. Next: T0"), Level::warning},
        {"playing without a current item", [](Inputs& in) { in.currentIndex.reset(); }, current, QStringLiteral("No current item."), Level::actionNeeded},
        {"one played file deleted", [](Inputs& in) { in.isFileMissing = [](const QUrl& url) { return url.path().endsWith("/Now.mp3"); }; }, files,
            QStringLiteral("1 file missing."), Level::actionNeeded},
        {"two files missing", [](Inputs& in) { in.isFileMissing = [](const QUrl& url) { return !url.path().endsWith("/Now.mp3") && !url.path().endsWith("/A.mp3"); }; }, files,
            QStringLiteral("2 files missing."), Level::actionNeeded},
        {"no duration", [](Inputs& in) { in.items[0].duration.reset(); }, durations, QStringLiteral("Current item has no duration."), Level::warning},
        {"empty duration", [](Inputs& in) { in.items[0].duration = QString(); }, durations, QStringLiteral("Current item duration is known."), Level::ok},
        {"denied but disabled", [](Inputs& in) { in.microphonePermissionDenied = true; }, microphone, QStringLiteral("Microphone ready"), Level::ok},
        {"denied", [](Inputs& in) { in.inputEnabled = true; in.microphonePermissionDenied = true; in.inputMuted = true; }, microphone, QStringLiteral("Microphone ready"), Level::actionNeeded},
        {"muted mic", [](Inputs& in) { in.inputEnabled = true; in.inputMuted = true; }, microphone, QStringLiteral("Microphone ready"), Level::warning},
        {"clipping", [](Inputs& in) { in.inputEnabled = true; in.microphoneClipDetected = true; }, microphone, QStringLiteral("Microphone ready"), Level::warning},
        {"recording", [](Inputs& in) { in.isRecording = true; in.hasRecordingFolder = false; }, recording, QStringLiteral("Recording active."), Level::ok},
        {"no folder", [](Inputs& in) { in.hasRecordingFolder = false; }, recording, QStringLiteral("No recording folder set."), Level::warning},
        {"connecting", [](Inputs& in) { in.isConnecting = true; in.hasBroadcastError = true; in.broadcastStatusText = QStringLiteral("Connecting..."); }, broadcast,
            QStringLiteral("Connecting..."), Level::warning},
        {"error", [](Inputs& in) { in.hasBroadcastError = true; }, broadcast, QStringLiteral("Not connected"), Level::actionNeeded},
        {"live", [](Inputs& in) { in.isStreaming = true; in.hasBroadcastError = true; }, broadcast, QStringLiteral("Not connected"), Level::ok},
        {"stream expected", [](Inputs& in) { in.selectedProfileEnabled = true; }, broadcast, QStringLiteral("Not connected"), Level::warning},
        {"profile off", [](Inputs& in) { in.selectedProfileEnabled = false; }, broadcast, QStringLiteral("Not connected"), Level::ok},
        {"OK 204", [](Inputs& in) { in.lastMetadataStatus = QStringLiteral("OK 204"); in.lastMetadataValue = QStringLiteral("A - B"); }, metadata,
            QStringLiteral("OK 204 A - B"), Level::ok},
        {"Sending...", [](Inputs& in) { in.lastMetadataStatus = QStringLiteral("Sending..."); }, metadata, QStringLiteral("Sending... "), Level::warning},
        {"empty status", [](Inputs& in) { in.lastMetadataStatus = QString(); }, metadata, QStringLiteral("No metadata sent this session."), Level::warning},
        {"12.5 s", [](Inputs& in) { in.isDeadAirDetected = true; in.deadAirSeconds = 12.5; }, deadAir, QStringLiteral("Silence for 13 seconds."), Level::actionNeeded},
        {"12.4 s", [](Inputs& in) { in.isDeadAirDetected = true; in.deadAirSeconds = 12.4; }, deadAir, QStringLiteral("Silence for 12 seconds."), Level::actionNeeded},
        {"stale feed", [](Inputs& in) { in.isProgramFeedStale = true; }, deadAir, QStringLiteral("No program feed."), Level::actionNeeded},
        {"unanswered file test", [](Inputs& in) { in.isFileMissing = nullptr; }, files, QStringLiteral("4 files missing."), Level::actionNeeded},
        {"counted by the caller", [](Inputs& in) { in.missingFileCount = 3; }, files, QStringLiteral("3 files missing."), Level::actionNeeded},
        {"counted none", [](Inputs& in) { in.isFileMissing = nullptr; in.missingFileCount = 0; }, files,
            QStringLiteral("All queued files are reachable."), Level::ok},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so no change leaks into the next.
        Inputs in = readyStudio();
        c.change(in);
        const auto checks = PreflightChecklist::build(in);
        // An assertion rather than an expectation, because the lines below index the list and must
        // not run on a short one.
        ASSERT_EQ(checks.size(), 11);
        // Some details are put together from inputs. Metadata joins status and value with a space,
        // so "Sending..." without a value keeps a trailing one. Silence is rounded to whole
        // seconds: 12.5 reads as 13 and 12.4 as 12.
        EXPECT_EQ(checks[c.row].detail, c.detail) << c.name;
        // Judged apart from the text, because one text can go with several levels: "Microphone
        // ready" appears with all three, and "Not connected" is ok, a warning or "Action Needed"
        // depending on the profile and the error.
        EXPECT_EQ(checks[c.row].level, c.level) << c.name;
    }
}

TEST(PreflightChecklistTest, EveryEvaluationGivesNewIds)
{
    // Kept across both runs, so an id repeated by a later evaluation of the same inputs is caught
    // as well as one repeated within a list: 22 ids must all differ.
    QSet<QUuid> ids;
    for (int run = 0; run < 2; ++run) {
        for (const auto& c : PreflightChecklist::build(readyStudio())) {
            EXPECT_FALSE(ids.contains(c.id));
            EXPECT_EQ(c.id.version(), QUuid::Random);
            EXPECT_EQ(c.id.variant(), QUuid::DCE);
            ids.insert(c.id);
        }
    }
    Inputs muted = readyStudio();
    // One warning among ten ok rows is enough to make the whole list a warning.
    muted.previewVolume = 0;
    EXPECT_EQ(PreflightChecklist::worstLevel(PreflightChecklist::build(muted)), Level::warning);
    // 2 is the highest raw level; 3 has no level and gives an empty result rather than being
    // clamped to the nearest one.
    EXPECT_EQ(onAirSafetyLevelFromRaw(2), Level::actionNeeded);
    EXPECT_EQ(onAirSafetyLevelFromRaw(3), std::nullopt);
}

} // namespace
} // namespace kestovane::test
