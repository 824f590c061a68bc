/*
 * Records a program mix that renders offline and checks the saved file, the status text and what
 * is left on disk. The usual path is to feed a tone, start, move the mix on with run(), stop, and
 * then call finishExport(), since the saved name and the final status are there only after the
 * export has ended. The recording folder lives in the user defaults, so a test changes it there
 * and not on the recorder. Further tests cut the path short: a stalled feed, a full disk, a
 * vanished folder, or files left by a recording or an export that never ended.
 */
#include "../streaming/ProgramMixFixture.h"
#include "FileSizeLimit.h"
#include "RecordingFixtures.h"

#include "platform/audio/AudioDecoder.h"
#include "recording/RecordingService.h"
#include "streaming/ProgramMixInlets.h"
#include "streaming/ProgramOutputSinkBox.h"

#include <QCoreApplication>
#include <QFileInfo>


namespace kestovane::test {
namespace {

// The recorder on the real program mix: the playout engine plays tones offline and the mix
// renders offline, both on the test's clocks.
class ProgramRecordingTest : public ProgramMixFixture {
protected:
    ProgramRecordingTest()
    {
        // Without an encoder found, the result does not depend on what the machine has installed:
        // the export reports MP3 as unavailable. Tests that want LAME set their own locator before
        // they record.
        recorder.setLameLocator([] { return std::optional<QString>(); });
        storeRecordingFolder(folder);
    }

    // The mix already runs for half a second before the recorder gets the service, so a recording
    // starts on a sounding tone. The default 14 s outlast the longest use: 0.5 s here, 10 s
    // recorded and 0.5 s in finishExport() make 11 s.
    void playTone(double seconds = 14.0)
    {
        load(engine.deckA(), toneFile("a.wav", 440, 0.3, seconds));
        configure();
        // A second consumer keeps the mix running when the recorder leaves it.
        service.addProgramOutputSink(sink);
        engine.deckA()->play();
        run(0.5);
        recorder.setBroadcastService(&service);
    }

    // Lets the 0.35 s wait pass and the export finish.
    void finishExport()
    {
        run(0.5);
        // Waiting ends the export's work, and processing events lets its result reach the recorder
        // on this thread. The 1000 turns are a bound, so an export that never reports back fails
        // the check below instead of looping for good.
        for (int turn = 0; turn < 1000 && recorder.isFinalizing(); ++turn) {
            recorder.pendingExport().waitForFinished();
            processEvents();
        }
        // A fatal check inside a helper returns from the helper only; the calling test runs on.
        ASSERT_FALSE(recorder.isFinalizing());
    }

    // A returned text is the encoder's error. With both encoders failing, the recording is saved
    // as a plain copy, so its length and level can be measured without the effects of a lossy
    // format.
    static RecordingExport::Steps failingEncoders()
    {
        RecordingExport::Steps steps;
        steps.convertToMP3 = [](const QString&, const QString&) { return std::optional<QString>("no mp3"); };
        steps.exportM4A = [](const QString&, const QString&) { return std::optional<QString>("no m4a"); };
        return steps;
    }

    const QString folder = home.file(QStringLiteral("Shows"));
    // As a member of the derived class it is destroyed before the members of the base fixtures.
    RecordingService recorder;
};

TEST_F(ProgramRecordingTest, TenSecondsOfProgramGiveTenSecondsOfFileWithTheToneAndNothingAfterTheStop)
{
    recorder.setExportSteps(failingEncoders());
    playTone();
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.statusText(), "Recording to Shows");
    // The test's own consumer and the recorder's.
    EXPECT_TRUE(service.outputSinkBox().count() == 2);
    const QString temporary = *recorder.temporaryRecordingPath();
    EXPECT_TRUE(temporary.startsWith(RecordingService::inProgressFolder()));
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith("kestovane-recording-"));

    run(10.0);
    EXPECT_NEAR(recorder.recordingDuration(), 10.0, 0.25);
    recorder.stopRecording();
    EXPECT_EQ(recorder.statusText(), "Finalizing recording...");
    // The mix goes on for the other consumer through the 0.35 s wait.
    finishExport();

    const QString copy = folder + "/" + *recorder.lastSavedRecordingName();
    EXPECT_EQ(recorder.statusText(), "MP3 export failed, saved " + *recorder.lastSavedRecordingName() + " in " + folder + " instead");
    EXPECT_NEAR(recorder.recordingDuration(), 10.0, 0.25);
    // The recording in progress stays on disk when the MP3 encoder failed and a copy was saved;
    // after a good MP3 it is removed, as the next test checks.
    EXPECT_TRUE(QFile::exists(temporary));
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(copy);
    ASSERT_EQ(decoded.status, AudioDecodeStatus::ok);
    // 10 s are 441000 frames, and the file may be off by one tap block at most in either
    // direction.
    EXPECT_NEAR(double(decoded.frameCount()), 10.0 * 44100, BroadcastService::kTapBlockFrames);
    std::vector<float> left(std::size_t(decoded.frameCount()));
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The samples are interleaved stereo, so frame i has its left sample at 2 * i.
        left[i] = decoded.samples[2 * i];
    }
    const std::size_t second = 44100;
    // Measured over the last second of the file: silence or other sound recorded after the stop
    // would pull the tone's level away from 0.3 by more than the 0.5 dB allowed.
    EXPECT_NEAR(toDBFS(toneAmplitude(left.data() + left.size() - second, second, 440)), toDBFS(0.3), 0.5);
}

TEST_F(ProgramRecordingTest, WithLameTheShowIsSavedAsAnMp3NamedAfterTheStop)
{
    const std::optional<QString> lame = installedLame();
    if (!lame) {
        GTEST_SKIP() << "lame is not installed (apt install lame)";
    }
    recorder.setLameLocator([lame] { return lame; });
    playTone();
    recorder.startRecording();
    const QString temporary = *recorder.temporaryRecordingPath();
    run(3.0);
    // Taken just before the stop, while the clock stands at the stop time; finishExport() moves
    // the clock on by half a second and could give another name.
    const QString expected = RecordingExport::makeRecordingBaseName(clock.now()) + ".mp3";
    recorder.stopRecording();
    finishExport();

    EXPECT_EQ(recorder.lastSavedRecordingName(), expected);
    EXPECT_EQ(recorder.statusText(), "Saved " + expected + " in " + folder);
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_NEAR(AudioDecoder::decodeFile(folder + "/" + expected).seconds(), 3.0, 0.1);
    EXPECT_FALSE(service.outputSinkBox().snapshot().size() != 1) << "only the test's own consumer stays";
}

TEST_F(ProgramRecordingTest, StartReportsWhyItCannotRecordAndStaysIdle)
{
    struct Case {
        const char* name;
        std::function<void(RecordingService&)> prepare;
        QString status;
    };
    const Case cases[] = {
        {"no folder", [](RecordingService&) { UserDefaults::standard().removeObject(RecordingService::kFolderKey); },
            "Choose a recording folder in Settings first"},
        {"an empty bookmark", [](RecordingService&) { UserDefaults::standard().setData(RecordingService::kFolderKey, {}); },
            "Choose a recording folder in Settings first"},
        {"no streaming service", [](RecordingService&) {}, "Broadcast mix unavailable"},
        {"an unopenable file",
            [this](RecordingService& fresh) {
                // A plain file takes the place of the folder for recordings in progress, so no
                // file can be created below it. The case comes last because that file stays behind
                // for whatever follows.
                fresh.setBroadcastService(&service);
                QFile blocker(RecordingService::inProgressFolder());
                blocker.open(QIODevice::WriteOnly);
            },
            "Could not start recording: "},
    };
    for (const Case& row : cases) {
        // Stored anew for each case, since the first two remove or blank the key. The status is
        // compared by its beginning only, which leaves the system's own error text after "Could
        // not start recording: " open.
        storeRecordingFolder(folder);
        RecordingService fresh;
        row.prepare(fresh);
        fresh.startRecording();
        EXPECT_TRUE(fresh.statusText().startsWith(row.status)) << row.name << ": " << fresh.statusText().toStdString();
        EXPECT_FALSE(fresh.isRecording()) << row.name;
        EXPECT_FALSE(fresh.temporaryRecordingPath()) << row.name;
        // No test consumer is added here, so 0 means that a failed start left no sink of the
        // recorder in the mix.
        EXPECT_EQ(service.outputSinkBox().count(), 0) << row.name;
    }
}

// A Record without a folder says so until a folder is chosen, not until the next Record.
TEST_F(ProgramRecordingTest, AFolderChosenEndsTheMissingFolderProblemAtOnce)
{
    UserDefaults::standard().removeObject(RecordingService::kFolderKey);
    recorder.startRecording();
    ASSERT_EQ(recorder.statusText(), RecordingService::kNoFolderStatus);
    ASSERT_TRUE(recorder.statusNeedsAttention());
    int changes = 0;
    // Connected after the failed start, so the count covers the one change that storing the folder
    // brings.
    QObject::connect(&recorder, &RecordingService::statusTextChanged, &recorder, [&] { ++changes; });

    storeRecordingFolder(folder);
    EXPECT_EQ(recorder.statusText(), RecordingService::kReadyStatus);
    EXPECT_FALSE(recorder.statusNeedsAttention());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(recorder.isRecording()) << "choosing a folder records nothing";

    UserDefaults::standard().removeObject(RecordingService::kFolderKey);
    EXPECT_EQ(recorder.statusText(), RecordingService::kReadyStatus) << "a problem only once Record is asked for";
}

TEST_F(ProgramRecordingTest, WhileFinalisingStartAndStopChangeNothingAndDiscardDeletesTheRecording)
{
    playTone();
    recorder.startRecording();
    run(1.0);
    recorder.stopRecording();
    // Both calls fall into the 0.35 s wait after the stop, before the mix has moved on, so the
    // recorder is still finalizing.
    recorder.startRecording();
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.isFinalizing());
    EXPECT_EQ(recorder.statusText(), "Finalizing recording...");
    finishExport();

    recorder.startRecording();
    // A new start clears the duration and the saved name of the recording before it.
    EXPECT_EQ(recorder.recordingDuration(), 0.0);
    EXPECT_FALSE(recorder.lastSavedRecordingName());
    const QString temporary = *recorder.temporaryRecordingPath();
    run(1.0);
    // Listed before the discard and compared after another second of mix, which is longer than the
    // 0.35 s wait, so an export begun by mistake would have had its chance to add a file.
    const QStringList saved = filesIn(folder);
    recorder.discardRecording();
    EXPECT_EQ(recorder.statusText(), "Ready to record");
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFile::exists(temporary));
    run(1.0);
    EXPECT_EQ(filesIn(folder), saved);
    EXPECT_EQ(service.outputSinkBox().count(), 1);
}

TEST_F(ProgramRecordingTest, AMixThatStopsDeliveringShowsUntilBlocksFlowAgain)
{
    playTone();
    recorder.startRecording();
    run(1.0);
    EXPECT_EQ(recorder.statusText(), "Recording to Shows");
    // The program clock runs on, the mix does not render.
    clock.advance(2.25);
    EXPECT_EQ(recorder.statusText(), "Recording: no audio from the program mix");
    // Rendered blocks alone bring the normal status back; the recording is not restarted.
    run(0.5);
    EXPECT_EQ(recorder.statusText(), "Recording to Shows");
}

// The program and the microphone held up while the mix renders on: within the half-second
// cushion nothing is missing; a process stopped for a second (the mix catches up before the
// program and the microphone hand over what they had) leaves a hole where the program played,
// counted while recording and said in the saved text, and the microphone's extra latency drains
// back within 10 s. With the log stopped, the microphone's gap is no hole in the program.
struct StallCase {
    const char* name;
    bool logPlays;
    double stallSeconds;
    // Inclusive bounds in seconds on the silence counted as a hole; 0 for both means none at all.
    // A stall of 1.0 s less the cushion of half a second leaves about 0.5 s, which lies between
    // 0.4 and 0.55.
    double holeAtLeast;
    double holeAtMost;
};

class ProgramRecordingStallTest : public ProgramRecordingTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ProgramRecordingStallTest, AProgramFeedHeldUpPastItsCushionIsToldAsSilenceWhereTheProgramPlayed)
{
    const StallCase& c = GetParam();
    recorder.setExportSteps(failingEncoders());
    // Gives the microphone inlet something to queue, in the case with the log stopped as well.
    micTones = {{CaptureMicrophone::main, 1000, 0.1}};
    if (c.logPlays) {
        // Longer than the default because the case with a 1 s stall runs 0.5 + 2 + 1 + 12 + 0.5 =
        // 16 s, and a tone that ended early would leave silence of its own.
        playTone(20.0);
    } else {
        configure();
        service.addProgramOutputSink(sink);
        run(0.5);
        recorder.setBroadcastService(&service);
    }
    recorder.startRecording();
    run(2.0);
    // Marks the frame at which the stall begins, so that silence is looked for only from there on.
    const std::size_t stalledAt = sink->left.size();
    stallProducers(c.stallSeconds);
    run(12.0);

    EXPECT_GE(recorder.holeSeconds(), c.holeAtLeast);
    EXPECT_LE(recorder.holeSeconds(), c.holeAtMost);
    // Compares two truths, so it fails both for a hole without a text and for a text without a
    // hole.
    EXPECT_EQ(recorder.holeSeconds() > 0, !recorder.lostAudioText().isEmpty()) << recorder.lostAudioText().toStdString();
    if (c.holeAtMost == 0.0 && c.logPlays) {
        EXPECT_EQ(sink->longestSilence(stalledAt), 0u);
    }
    const BroadcastPCMQueue& microphoneQueue = service.mixInlets().queue(ProgramMixInlets::Source::microphone);
    // The allowance above the target is 2048 + 2205 = 4253 frames, just under 0.1 s at 44100 Hz.
    EXPECT_LE(microphoneQueue.snapshot().bufferedFrames, microphoneQueue.fillSettings().targetBufferedFrames + 2048 + 2205)
        << "the microphone's extra latency has drained";

    recorder.stopRecording();
    finishExport();
    // Built for every case, with two decimals as the status prints them; without a hole it would
    // read 0.00 s, and the check below then requires that the status does not end with it.
    const QString holeNote = QStringLiteral(" (%1 s of silence where the program played: it reached the mix late)")
                                 .arg(recorder.holeSeconds(), 0, 'f', 2);
    EXPECT_EQ(recorder.statusText().endsWith(holeNote), recorder.holeSeconds() > 0) << recorder.statusText().toStdString();
    EXPECT_EQ(recorder.statusNeedsAttention(), recorder.holeSeconds() > 0);
}

// The 0.4 s stall stays inside the half-second cushion and the 1.0 s stalls go past it. The names
// become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Stalls, ProgramRecordingStallTest,
    ::testing::Values(StallCase{"feedLateWithinTheCushion", true, 0.4, 0.0, 0.0},
        StallCase{"processStoppedForASecond", true, 1.0, 0.4, 0.55},
        StallCase{"processStoppedWithTheLogStopped", false, 1.0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// The disk fills under the recording in progress: the window says so while it records, and the
// saved file is announced with what it holds.
TEST_F(ProgramRecordingTest, AFullDiskShowsWhileRecordingAndTheCutRecordingSaysWhatItHolds)
{
    recorder.setExportSteps(failingEncoders());
    playTone();
    recorder.startRecording();
    run(0.5);
    const qint64 written = QFileInfo(*recorder.temporaryRecordingPath()).size();
    {
        // Lets the file grow by another 64 KiB, which the 2 s of mix use up. The limit ends with
        // this block, so the export can write its copy afterwards.
        const FileSizeLimit limit(rlim_t(written + 64 * 1024));
        run(2.0);
    }
    EXPECT_EQ(recorder.statusText(), "Recording: write failed: The disk is full");
    EXPECT_TRUE(recorder.statusNeedsAttention());
    // Recording goes on after the limit is lifted, yet the file stays cut: it holds less than 1 s
    // of the 0.5 + 2 + 1 = 3.5 s the recorder was on.
    run(1.0);
    recorder.stopRecording();
    finishExport();

    // An absent name becomes an empty one, so a failed save stops at the next check and prints the
    // status.
    const QString name = recorder.lastSavedRecordingName().value_or(QString());
    ASSERT_FALSE(name.isEmpty()) << recorder.statusText().toStdString();
    const double held = AudioDecoder::decodeFile(folder + "/" + name).seconds();
    EXPECT_LT(held, 1.0);
    EXPECT_EQ(recorder.statusText().toStdString(), QStringLiteral("MP3 export failed, saved %1 in %2 instead (it holds %3 s of the %4 s "
                                                    "recorded: The disk is full)")
                                         .arg(name, folder)
                                         .arg(held, 0, 'f', 1)
                                         .arg(recorder.recordingDuration(), 0, 'f', 1).toStdString());
    EXPECT_TRUE(recorder.statusNeedsAttention());
}

// No folder takes the file (the disk is full under both): nothing is left under a finished or a
// partial name, and the status says where the recording is kept.
TEST_F(ProgramRecordingTest, ARecordingNoFolderCanTakeIsKeptAndTheStatusSaysWhere)
{
    // Runs with or without LAME: an empty result goes to the locator as it is, and the outcome has
    // to be the same.
    const std::optional<QString> lame = installedLame();
    recorder.setLameLocator([lame] { return lame; });
    playTone();
    recorder.startRecording();
    const QString temporary = *recorder.temporaryRecordingPath();
    run(3.0);
    recorder.stopRecording();
    {
        // Set only around the export, when the 3 s have been recorded; 16 KiB are too little for
        // the finished file in whichever format is tried.
        const FileSizeLimit limit(rlim_t(16 * 1024));
        finishExport();
    }
    EXPECT_EQ(recorder.statusText(), "Recording save failed. The recording is kept at " + temporary);
    EXPECT_TRUE(recorder.statusNeedsAttention());
    EXPECT_TRUE(QFile::exists(temporary));
    for (const QString& place : {folder, RecordingService::fallbackFolder()}) {
        // Hidden files are listed too, because a partial file's name begins with a dot.
        EXPECT_TRUE(QDir(place).entryList(QDir::Files | QDir::Hidden).isEmpty()) << place.toStdString();
    }
}

TEST_F(ProgramRecordingTest, AFolderGoneAtStopSendsTheRecordingToTheFallbackFolderAndSaysSo)
{
    const QString drive = home.file("drive");
    storeRecordingFolder(drive + "/Shows");
    playTone();
    recorder.startRecording();
    run(1.0);
    ASSERT_TRUE(QDir(drive).removeRecursively());
    // A plain file now stands where the parent folder was, so the recording folder cannot simply
    // be created again and the export has to go elsewhere.
    QFile unplugged(drive);
    ASSERT_TRUE(unplugged.open(QIODevice::WriteOnly));
    unplugged.close();
    recorder.stopRecording();
    finishExport();

    const QString fallback = RecordingService::fallbackFolder();
    ASSERT_TRUE(fallback.startsWith(home.path()));
    const QString name = *recorder.lastSavedRecordingName();
    // The constructor's locator finds no LAME and the standard steps are in use, so M4A is the
    // format that gets saved.
    EXPECT_TRUE(name.endsWith(".m4a"));
    EXPECT_TRUE(QFile::exists(fallback + "/" + name));
    EXPECT_EQ(recorder.statusText(), "MP3 export unavailable, saved " + name + " in " + fallback
            + " (the recording folder could not be written)");
}

TEST_F(ProgramRecordingTest, ARecordingLeftUnfinishedIsSavedAtStartUpWhenAFolderIsSet)
{
    const QString leftover = RecordingService::inProgressFolder() + "/kestovane-recording-0C1F3A9E-0000-4000-8000-000000000001.caf";
    QDir().mkpath(RecordingService::inProgressFolder());
    ASSERT_TRUE(writeToneCaf(leftover, 1.0));

    // Without a folder the leftover is not exported: the status names its path and the file stays,
    // which lets the second call below pick it up.
    UserDefaults::standard().removeObject(RecordingService::kFolderKey);
    recorder.recoverUnfinishedRecordings();
    EXPECT_TRUE(recorder.statusText().contains(leftover)) << recorder.statusText().toStdString();
    EXPECT_TRUE(QFile::exists(leftover));

    storeRecordingFolder(folder);
    recorder.recoverUnfinishedRecordings();
    EXPECT_TRUE(recorder.isFinalizing());
    finishExport();
    const QString name = *recorder.lastSavedRecordingName();
    EXPECT_TRUE(name.startsWith("Kestovane_recovered_")) << name.toStdString();
    EXPECT_EQ(recorder.statusText(), "Recovered an unfinished recording: MP3 export unavailable, saved " + name + " in " + folder);
    // The leftover goes once its audio is saved, so a later start does not recover it again.
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_NEAR(AudioDecoder::decodeFile(folder + "/" + name).seconds(), 1.0, 0.05);
}

// An export notes its hidden partial files beside the recording until it ends; a start after a
// kill removes the files such a note names, and nothing else.
TEST_F(ProgramRecordingTest, AStartRemovesThePartialFilesOfExportsKilledMidwayAndNothingElse)
{
    const QString inProgress = RecordingService::inProgressFolder();
    QDir().mkpath(inProgress);
    QDir().mkpath(folder);
    const QString killed = folder + "/.Kestovane_2026-12-17_10-00-00.partial.mp3";
    const QString killedInFallback = RecordingService::fallbackFolder() + "/.Kestovane_2026-12-17_10-00-00.partial.m4a";
    const QString unnoted = folder + "/.Someone_else.partial.mp3";
    const QString finished = folder + "/Kestovane_2026-12-17_09-00-00.mp3";
    QDir().mkpath(RecordingService::fallbackFolder());
    for (const QString& path : {killed, killedInFallback, unnoted, finished}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
    }
    const QString note = inProgress + "/kestovane-recording-0C1F3A9E-0000-4000-8000-000000000002.caf.exporting";
    QFile noteFile(note);
    ASSERT_TRUE(noteFile.open(QIODevice::WriteOnly));
    // Being named in the note is not enough: the finished show is listed too and must survive, as
    // its name is not that of a hidden partial file. The last entry does not exist, and that must
    // not stop the clean-up.
    noteFile.write((killed + "\n" + killedInFallback + "\n" + finished + "\n" + folder + "/.gone.partial.caf\n").toUtf8());
    noteFile.close();

    recorder.recoverUnfinishedRecordings();

    const struct {
        // A reference to one of the paths above, which outlive the table.
        const QString& path;
        bool kept;
    } cases[] = {{killed, false}, {killedInFallback, false}, {unnoted, true}, {finished, true}, {note, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(QFile::exists(c.path), c.kept) << c.path.toStdString();
    }

    // A recovery's own export notes its files while it runs and lets the note go when it ends.
    const QString leftover = inProgress + "/kestovane-recording-0C1F3A9E-0000-4000-8000-000000000003.caf";
    ASSERT_TRUE(writeToneCaf(leftover, 1.0));
    QStringList notedWhileRunning;
    RecordingExport::Steps steps = RecordingExport::standardSteps({});
    // Reads the note from inside the export, the one moment at which it must exist, then fails so
    // that the export moves on to M4A. The captured locals have to live until finishExport()
    // returns.
    steps.convertToMP3 = [&](const QString&, const QString& destination) {
        QFile running(leftover + ".exporting");
        if (running.open(QIODevice::ReadOnly)) {
            notedWhileRunning = QString::fromUtf8(running.readAll()).split(u'\n');
        }
        EXPECT_TRUE(notedWhileRunning.contains(destination)) << destination.toStdString();
        return std::optional<QString>("no mp3");
    };
    recorder.setExportSteps(steps);
    recorder.recoverUnfinishedRecordings();
    finishExport();
    // Three formats in two folders give 6 lines. A line break at the end of the note would add an
    // empty seventh part to the split.
    EXPECT_EQ(notedWhileRunning.size(), 6) << "three formats, in the folder and in the fallback";
    EXPECT_FALSE(QFile::exists(leftover + ".exporting"));
    EXPECT_TRUE(recorder.lastSavedRecordingName()->endsWith(".m4a"));
    // The hidden file that no note names is still there after the second recovery and its export.
    EXPECT_TRUE(QDir(folder).entryList({".*.partial.*"}, QDir::Files | QDir::Hidden).contains(".Someone_else.partial.mp3"));
}

} // namespace
} // namespace kestovane::test
