/*
 * Drives VoiceTrackRecorder with a fake take source and the fixture's clock, so starts, stops and
 * time-outs run without a microphone or real waiting. A start adds a path to source.startedPaths.
 * Stopping asks the source to finish, and the answer comes at once from nextFinish or, when that
 * is empty, later through completeFinish. After a time-out the recorder falls back to its own
 * file, but not before release says the writer has let go of it. Outcomes are read from the status
 * text, the manager's items and lastSavedTrackID.
 */
#include "FakeTakeSource.h"
#include "RecordingFixtures.h"

#include "recording/VoiceTrackRecorder.h"

#include "platform/foundation/AppPaths.h"

#include <QFile>

namespace kestovane::test {
namespace {

class VoiceTrackRecorderTest : public VoiceTrackTest {
protected:
    VoiceTrackRecorderTest()
    {
        recorder.setTakeSource(&source);
        recorder.setManager(&manager);
    }

    // The path of the latest take the source was asked to write. A take must have been started
    // first, as last() needs a non-empty list.
    QString ownPath() const { return source.startedPaths.last(); }

    // Records a take of `seconds` on the clock and stops it under `title`.
    void recordTake(const QString& title, double seconds = 0.4)
    {
        recorder.startRecording();
        // A failed ASSERT leaves just this helper, not the calling test, which carries on with its
        // own checks.
        ASSERT_TRUE(recorder.isRecording()) << recorder.statusText().toStdString();
        clock.advance(seconds);
        recorder.stopRecording(title);
    }

    // The recorder holds pointers to the other two, so it is declared last and therefore destroyed
    // first.
    VoiceTrackManager manager;
    FakeTakeSource source;
    VoiceTrackRecorder recorder;
};

TEST_F(VoiceTrackRecorderTest, ATakeIsWrittenToTheApplicationsDataFolderAndFiledUnderItsTitle)
{
    recorder.startRecording();
    ASSERT_EQ(recorder.statusText(), "Recording voice track...");
    const QFileInfo take(ownPath());
    EXPECT_EQ(take.absolutePath(), QFileInfo(VoiceTrackRecorder::takesInProgressFolder()).absoluteFilePath());
    // Takes in progress are kept under the application's data folder so that
    // recoverUnfinishedTakes can find them at the next start.
    EXPECT_TRUE(take.absolutePath().startsWith(AppPaths::applicationSupport())) << "kept across a kill";
    EXPECT_TRUE(take.fileName().startsWith("kestovane-vt-") && take.fileName().endsWith(".caf"));
    clock.advance(1);
    recorder.stopRecording("  Morning link ");

    EXPECT_FALSE(recorder.isRecording() || recorder.isFinalizing());
    EXPECT_EQ(recorder.statusText(), "Saved VT: Morning link");
    ASSERT_EQ(manager.items().size(), 1);
    EXPECT_NEAR(manager.items()[0].durationSeconds, 1.0, 0.001);
    EXPECT_EQ(recorder.lastSavedTrackID(), manager.items()[0].id);
    // Filing moves the take into the library, so nothing is left behind for a later recovery to
    // file twice.
    EXPECT_FALSE(QFile::exists(ownPath()));
}

TEST_F(VoiceTrackRecorderTest, CallsOutOfTurnChangeNothing)
{
    recorder.stopRecording("idle");
    EXPECT_EQ(recorder.statusText(), "Ready");

    recorder.startRecording();
    recorder.startRecording();
    EXPECT_EQ(source.startedPaths.size(), 1);

    // With no answer prepared, the source holds the finish back and the recorder stays in its
    // finalizing state for the calls that follow.
    source.nextFinish.reset();
    recorder.stopRecording("held");
    ASSERT_TRUE(recorder.isFinalizing());
    recorder.startRecording();
    recorder.stopRecording("again");
    EXPECT_EQ(recorder.statusText(), "Finalizing voice track...");
    EXPECT_EQ(source.startedPaths.size(), 1);
    EXPECT_EQ(source.finishCalls, 1);

    // The title is the one from the stop that began finalizing; the later stop with another title
    // had no effect.
    source.completeFinish({ownPath(), std::nullopt, false});
    EXPECT_EQ(recorder.statusText(), "Saved VT: held");
}

TEST_F(VoiceTrackRecorderTest, TheDurationShowsTheLastTickAndTheNextStartResetsIt)
{
    recorder.startRecording();
    // The shown duration moves in ticks, so after 3.1 s it may lag slightly; the bounds allow it
    // to be up to 0.2 s behind.
    clock.advance(3.1);
    recorder.stopRecording("T");
    EXPECT_GE(recorder.recordingDuration(), 2.9);
    EXPECT_LE(recorder.recordingDuration(), 3.1);
    const double kept = recorder.recordingDuration();
    // Time passing after the stop must not change the shown duration, so the ticking has ended.
    clock.advance(1);
    EXPECT_EQ(recorder.recordingDuration(), kept);
    recorder.startRecording();
    EXPECT_EQ(recorder.recordingDuration(), 0);
}

// A recorder on a fresh home, for one row of a table.
struct RecorderRig {
    RecorderRig()
    {
        recorder.setTakeSource(&source);
        recorder.setManager(&manager);
    }

    // Declared first so that the fresh home is in place before the manager is built, and is
    // removed after it is gone.
    TestHome home;
    VoiceTrackManager manager;
    FakeTakeSource source;
    VoiceTrackRecorder recorder;
};

TEST_F(VoiceTrackRecorderTest, OutcomesOfFinishing)
{
    using Finished = VoiceTakeRecorder::Finished;
    // The expected status is a function because some texts contain a path or title known only once
    // the row has run.
    struct Case {
        const char* name;
        std::function<void(RecorderRig&)> arrange; // before the stop
        QString title;
        std::function<QString(const RecorderRig&)> expectedStatus;
        bool filed;
    };
    const std::vector<Case> cases = {
        {"a blank title reaches the manager, which names it", [](RecorderRig&) {}, "  ",
            [](const RecorderRig& r) { return "Saved VT: " + r.manager.items().value(0).title; }, true},
        {"a returned file that is not there files the own file",
            [](RecorderRig& r) { r.source.nextFinish = Finished{r.home.file("nowhere.caf"), std::nullopt, false}; }, "T",
            [](const RecorderRig&) { return QStringLiteral("Saved VT: T"); }, true},
        {"a time-out after the writer let go recovers the own file",
            [](RecorderRig& r) {
                r.source.nextFinish = Finished{QString(), VoiceTakeError::finalizationTimedOut(), false};
                // The release comes before the stop, so the recorder finds the file already free
                // and recovers it without waiting.
                r.source.release(r.source.startedPaths.last());
            },
            "T",
            [](const RecorderRig&) {
                return QStringLiteral("Saved VT: T (recovered after recorder warning: Voice track finalization timed "
                                      "out. [Kestovane.AudioInput -2016])");
            },
            true},
        {"a take without microphone audio says so (mend)",
            [](RecorderRig& r) { r.source.nextFinish = Finished{QString(), std::nullopt, true}; }, "T",
            [](const RecorderRig&) { return QStringLiteral("Saved VT: T (no microphone audio was captured)"); }, true},
        {"the service gone and no own file",
            [](RecorderRig& r) {
                // Without this file there is nothing to fall back on, so the lost service becomes
                // a failed save. The next row keeps the file and is recovered with a warning
                // instead.
                QFile::remove(r.source.startedPaths.last());
                r.recorder.setTakeSource(nullptr);
            },
            "T",
            [](const RecorderRig&) {
                return QStringLiteral("VT save failed: Microphone service unavailable while finalizing voice track. "
                                      "[Kestovane.VT -3]");
            },
            false},
        {"the service gone with the own file whole recovers it",
            [](RecorderRig& r) { r.recorder.setTakeSource(nullptr); }, "T",
            [](const RecorderRig&) {
                return QStringLiteral("Saved VT: T (recovered after recorder warning: Microphone service unavailable "
                                      "while finalizing voice track. [Kestovane.VT -3])");
            },
            true},
        {"a library that refuses the take names where it lies",
            [](RecorderRig& r) { QDir(r.manager.baseDir()).removeRecursively(); putFile(r.manager.baseDir(), "in the way"); },
            "T",
            [](const RecorderRig& r) {
                // A plain file now stands where the library folder was, so the take cannot be
                // moved in. The reason's wording is not fixed here: mid(16) drops the 16
                // characters of "VT save failed: ", section cuts before the note on the kept take,
                // and the reason found between them is put back. What is really tested is the text
                // around it and the path.
                return QStringLiteral("VT save failed: ") + r.recorder.statusText().mid(16).section(" (the take", 0, 0)
                    + " (the take is kept at " + r.source.startedPaths.last() + ")";
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.recorder.startRecording();
        ASSERT_TRUE(rig.recorder.isRecording());
        // Arranging happens after the start because some rows need the path of the take that was
        // just begun.
        c.arrange(rig);
        // The rig has no clock of its own; its recorder runs on the clock of the surrounding
        // fixture.
        clock.advance(0.4);
        rig.recorder.stopRecording(c.title);

        EXPECT_FALSE(rig.recorder.isFinalizing());
        EXPECT_EQ(rig.recorder.statusText(), c.expectedStatus(rig));
        EXPECT_EQ(rig.manager.items().size(), c.filed ? 1 : 0);
        // The id of the last saved track must appear exactly when a take was filed, since each rig
        // begins without one.
        EXPECT_EQ(rig.recorder.lastSavedTrackID().has_value(), c.filed);
    }
}

TEST_F(VoiceTrackRecorderTest, AFailedSaveKeepsTheLastSavedIdAndASuccessReplacesIt)
{
    recordTake("First");
    const std::optional<QUuid> first = recorder.lastSavedTrackID();
    ASSERT_TRUE(first);

    // The source reports an error and the own file is removed below, so both ways to a take are
    // closed and the save must fail.
    source.nextFinish = VoiceTakeRecorder::Finished{QString(), VoiceTakeError::noOutputFile(), false};
    source.takeSeconds = 0.1;
    recorder.startRecording();
    QFile::remove(ownPath());
    recorder.stopRecording("Lost");
    EXPECT_TRUE(recorder.statusText().startsWith("VT save failed: "));
    EXPECT_EQ(recorder.lastSavedTrackID(), first);

    // An empty answer without an error is a normal finish: the recorder files its own path.
    source.nextFinish = VoiceTakeRecorder::Finished{};
    recordTake("Second");
    EXPECT_NE(recorder.lastSavedTrackID(), first);
    EXPECT_EQ(recorder.lastSavedTrackID(), manager.items()[0].id);
}

TEST_F(VoiceTrackRecorderTest, StartsThatAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(RecorderRig&)> arrange;
        QString expectedStatus;
    };
    const std::vector<Case> cases = {
        {"no microphone", [](RecorderRig& r) { r.recorder.setTakeSource(nullptr); }, "Microphone service unavailable"},
        {"no permission", [](RecorderRig& r) { r.source.permission = VoiceTakeRecorder::PermissionState::denied; },
            "Microphone permission is required before recording a VT"},
        {"the microphone refuses", [](RecorderRig& r) { r.source.refusal = VoiceTakeError::alreadyRecording(); },
            "Could not start VT recording: A voice track recording is already in progress."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        c.arrange(rig);
        rig.recorder.startRecording();
        EXPECT_FALSE(rig.recorder.isRecording());
        EXPECT_EQ(rig.recorder.statusText(), c.expectedStatus);
        // Stopping after a refused start must not replace the message that tells the presenter why
        // it was refused.
        rig.recorder.stopRecording("T");
        EXPECT_EQ(rig.recorder.statusText(), c.expectedStatus);
    }
}

TEST_F(VoiceTrackRecorderTest, StoppingWithoutALibraryFilesNothing)
{
    // This recorder shares the fixture's source but is given no manager, so a finished take would
    // have nowhere to go.
    VoiceTrackRecorder lonely;
    lonely.setTakeSource(&source);
    lonely.startRecording();
    lonely.stopRecording("T");
    EXPECT_EQ(lonely.statusText(), "Recording stopped");
    EXPECT_FALSE(lonely.isFinalizing());
    EXPECT_TRUE(QFile::exists(ownPath()));
    // The stop ends before the source is asked to finish, which is why the recorder never enters
    // its finalizing state and the file stays in place.
    EXPECT_EQ(source.finishCalls, 0);
}

TEST_F(VoiceTrackRecorderTest, ATakeStillBeingWrittenIsFiledOnlyOnceTheWriterLetsGo)
{
    source.nextFinish.reset();
    recordTake("Late");
    // The finish reports a time-out while the own file has not been released, so the recorder has
    // to keep waiting instead of filing it.
    source.completeFinish({QString(), VoiceTakeError::finalizationTimedOut(), false});
    EXPECT_TRUE(recorder.isFinalizing());
    // Five seconds is well inside the wait of about ten seconds that the next test measures.
    clock.advance(5);
    EXPECT_TRUE(manager.items().isEmpty()) << "nothing is filed while the writer may still write";
    EXPECT_TRUE(QFile::exists(ownPath()));

    source.release(ownPath());
    EXPECT_FALSE(recorder.isFinalizing());
    ASSERT_EQ(manager.items().size(), 1);
    EXPECT_EQ(recorder.statusText(),
        "Saved VT: Late (recovered after recorder warning: Voice track finalization timed out. [Kestovane.AudioInput "
        "-2016])");
}

TEST_F(VoiceTrackRecorderTest, ATakeNeverLetGoIsNamedWhereItLies)
{
    // The time-out is answered at once and the file is never released in time, so only the
    // recorder's own limit can end the wait.
    source.nextFinish = VoiceTakeRecorder::Finished{QString(), VoiceTakeError::finalizationTimedOut(), false};
    recordTake("Stuck");
    EXPECT_TRUE(recorder.isFinalizing());
    // The two steps bracket the limit: still waiting at 9.9 s, given up by 10.1 s.
    clock.advance(9.9);
    EXPECT_TRUE(recorder.isFinalizing());
    clock.advance(0.2);
    EXPECT_FALSE(recorder.isFinalizing());
    EXPECT_TRUE(manager.items().isEmpty());
    EXPECT_EQ(recorder.statusText(),
        "VT save failed: Voice track finalization timed out. [Kestovane.AudioInput -2016] (the take is kept at "
            + ownPath() + ")");
    // A release after the recorder has given up must not file the take behind the back of the
    // failure already shown.
    source.release(ownPath());
    EXPECT_TRUE(manager.items().isEmpty());
}

TEST_F(VoiceTrackRecorderTest, ARecoveredTakeMustDecodeToItsEnd)
{
    source.nextFinish = VoiceTakeRecorder::Finished{QString(), VoiceTakeError::finalizationTimedOut(), false};
    recordTake("Torn");
    // The writer let go of a file it never got a whole header into.
    putFile(ownPath(), contentsOf(ownPath()).left(12));
    // The release lets the recovery look at the file; twelve bytes do not decode, so the original
    // time-out is reported and nothing enters the library.
    source.release(ownPath());
    EXPECT_FALSE(recorder.isFinalizing());
    EXPECT_TRUE(manager.items().isEmpty());
    EXPECT_TRUE(recorder.statusText().startsWith("VT save failed: Voice track finalization timed out."));
}

// The application ended while a take was recorded: at the next start the take is filed, or, when
// it cannot be read, kept where it is and named.
TEST_F(VoiceTrackRecorderTest, ATakeLeftUnfinishedIsFiledAtTheNextStart)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> leave;
        bool filed;
    };
    // Half the bytes of a 2 s take leave roughly 1 s of sound, enough for the check below that
    // more than 0.5 s was recovered. An empty file has nothing to decode and must stay where it
    // is.
    const Case cases[] = {
        {"a whole take", [](const QString& path) { ASSERT_TRUE(writeToneCaf(path, 2.0)); }, true},
        {"a take cut off by the kill",
            [](const QString& path) {
                ASSERT_TRUE(writeToneCaf(path, 2.0));
                QFile file(path);
                ASSERT_TRUE(file.resize(file.size() / 2));
            },
            true},
        {"an empty file", [](const QString& path) { QFile file(path); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(VoiceTrackRecorder::takesInProgressFolder());
        // The name follows the pattern the recorder gives its own takes, in the folder where it
        // writes them.
        const QString path = VoiceTrackRecorder::takesInProgressFolder() + "/kestovane-vt-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".caf";
        c.leave(path);
        // The manager is shared by the cases, so the count is compared with its value before this
        // case rather than with a fixed number.
        const qsizetype before = manager.items().size();
        // A new recorder stands for the restarted application. It gets no take source, as recovery
        // needs just the folder and the manager.
        VoiceTrackRecorder restarted;
        restarted.setManager(&manager);
        restarted.recoverUnfinishedTakes();
        if (c.filed) {
            ASSERT_EQ(manager.items().size(), before + 1) << restarted.statusText().toStdString();
            const VoiceTrackItem& item = manager.items().first();
            EXPECT_TRUE(item.title.startsWith("Recovered take ")) << item.title.toStdString();
            EXPECT_GT(item.durationSeconds, 0.5);
            EXPECT_EQ(restarted.statusText(), "Recovered an unfinished voice track: " + item.title);
            EXPECT_FALSE(QFile::exists(path));
        } else {
            EXPECT_EQ(manager.items().size(), before);
            EXPECT_EQ(restarted.statusText(), "An unfinished voice take could not be read; it is kept at " + path);
            EXPECT_TRUE(QFile::exists(path));
            // The unreadable take is kept by design, so the test removes it to stop another case
            // from finding it again.
            QFile::remove(path);
        }
    }
}

} // namespace
} // namespace kestovane::test
