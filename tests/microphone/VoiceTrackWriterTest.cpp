// Voice takes from the processed microphones, with inputs the test feeds and the writer's queue
// in the test's hands.

#include "AllocationCounter.h"
#include "MicrophoneFixture.h"
#include "PcmTestSignals.h"

#include "microphone/MicrophoneCapturePath.h"
#include "recording/MicrophoneVoiceTakes.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/SerialQueue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>

#include <future>

namespace kestovane::test {
namespace {

// Builds interleaved stereo with the same tone on both channels. `first` is the absolute frame of
// the block's start: a 441-frame block at 0 followed by one at 441 joins without a jump in phase,
// which would otherwise add clicks to the take.
std::vector<float> toneFrames(double hz, int frames, long long first, int rate = 44100)
{
    std::vector<float> interleaved(std::size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        interleaved[std::size_t(f) * 2] = interleaved[std::size_t(f) * 2 + 1] = sineSample(hz, 0.3, first + f, rate);
    }
    return interleaved;
}

// A CAF file without its "info" chunk, which names the version of the library that wrote it.
QByteArray withoutEncoderNote(QByteArray caf)
{
    // A CAF chunk starts with a 4-byte type and an 8-byte size, and the file header before the
    // first chunk takes 8 bytes. A match earlier than byte 8, or one without room for the 12
    // header bytes, is therefore not a chunk that can be cut, and the data is returned unchanged.
    const qsizetype info = caf.indexOf("info");
    if (info >= 8 && info + 12 <= caf.size()) {
        quint64 size = 0;
        for (int i = 0; i < 8; ++i) {
            // The size is stored with its highest byte first and does not count the chunk's own
            // header, so a size of 26 removes 38 bytes.
            size = size << 8 | quint8(caf.at(info + 4 + i));
        }
        caf.remove(info, 12 + qsizetype(size));
    }
    return caf;
}

// Audio crosses two asynchronous stages before it is in the file: the capture path, which
// processes the blocks fed to an input, and the writer's queue. A test has to wait for them in
// that order; a wait on the writer alone could miss blocks that the capture path has not passed on
// yet.
class VoiceTrackWriterTest : public MicrophoneFixture {
protected:
    QString takePath(const QString& name = QStringLiteral("kestovane-vt-1.caf")) { return home.file(name); }

    // `seconds` of 10 ms blocks on one microphone from capture time `start`.
    void speak(int mic, double seconds, double start = 1.0, int rate = 44100)
    {
        // 10 ms in frames: 441 at 44100 Hz, 480 at 48000 Hz.
        const int frames = rate / 100;
        // Rounded, because a product such as 0.29 * 100 comes out just below 29 in floating point
        // and would lose a block when cut to an integer.
        for (int i = 0; i < int(std::lround(seconds * 100)); ++i) {
            // The tone's phase starts at zero on each call while the capture time starts at
            // `start`. A test that speaks twice passes the end of the first talk, such as 1.5
            // after half a second from 1.0, to make the two join without a gap.
            service.input(mic).feed(toneFrames(mic == 0 ? 300 : 500, frames, std::int64_t(i) * frames, rate), start + i / 100.0, rate);
            // A pause after each 50 blocks, half a second of audio, keeps the backlog of the
            // capture path small.
            if (i % 50 == 49) {
                service.capturePath().waitUntilIdle();
            }
        }
        service.capturePath().waitUntilIdle();
    }

    // Ends the take and waits for its answer. The answer needs both the writer's queue and the
    // test's event loop, so the two are run in turns, for at most 1000 rounds. If none arrives,
    // the returned result carries an error, and a caller that checks for errors fails instead of
    // reading a made-up success.
    VoiceTrackFinish finish()
    {
        std::optional<VoiceTrackFinish> result;
        service.finishVoiceTrackRecording([&](const VoiceTrackFinish& finished) { result = finished; });
        for (int i = 0; i < 1000 && !result; ++i) {
            service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();
            processEvents();
        }
        return result.value_or(VoiceTrackFinish{QString(), AudioInputError{}, false});
    }

    // Decodes the whole file, so the count is of frames that can really be read back and not a
    // figure taken from a header.
    static std::int64_t framesIn(const QString& path) { return AudioDecoder::decodeFile(path).frameCount(); }
};

TEST_F(VoiceTrackWriterTest, ATakeRecordsWhatWasSpokenToACafFileOfTheRightLength)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    speak(0, 10.0);
    // Without this wait the copy below could be taken while blocks are still queued, and would
    // come out short.
    service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();

    const QString copy = home.file(QStringLiteral("copy.caf"));
    ASSERT_TRUE(QFile::copy(takePath(), copy));
    EXPECT_EQ(framesIn(copy), 441000) << "a copy taken while the take runs reads what was written";

    // Set up before the take ends, or the signal could be emitted with nobody counting.
    QSignalSpy released(&service.voiceTrackRecordingBox(), &VoiceTrackRecordingBox::fileReleased);
    const VoiceTrackFinish result = finish();
    ASSERT_FALSE(result.error) << result.error->message.toStdString();
    EXPECT_EQ(result.path, takePath());
    EXPECT_FALSE(result.noAudio);
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(takePath());
    EXPECT_EQ(decoded.sampleRate, 44100);
    // 1000 blocks of 441 frames; the tolerance is one block, 10 ms.
    EXPECT_NEAR(double(decoded.frameCount()), 441000, 441);
    processEvents();
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toString(), takePath());
}

// Two microphones in blocks of many lengths, some longer than any capture block, with pauses on
// the second and blocks at another rate through the linear fall-back: written with the writer's
// queue now busy, now idle, and with the writer held up for the whole take (so that blocks wait
// beyond the ring's buffers), the file holds the bytes this writer wrote before its blocks
// travelled through a ring of reused buffers. While the writer keeps up, queuing a block in the
// file's format allocates nothing.
TEST_F(VoiceTrackWriterTest, ATakeFileHoldsTheSameBytesHoweverItsBlocksReachTheWriter)
{
    struct Block {
        std::unique_ptr<PcmBuffer> audio;
        CaptureMicrophone microphone;
        double timestamp;
    };
    std::vector<Block> blocks;
    const PcmFormat at48k{48000, 2, PcmSampleType::float32, false};
    long long mainFrame = 0;
    long long secondFrame = 0;
    double time = 1.0;
    int mixFormatBlocks = 0;
    for (int i = 0; i < 400; ++i) {
        // Lengths run from 300 to 1099 frames, and i = 50, 147, 244 and 341 give the oversized
        // blocks of 3050 to 3341 frames.
        const int frames = i % 97 == 50 ? 3000 + i : 300 + (i * 37) % 800;
        // Samples are numbered by their position in the whole take, so a block lost, repeated or
        // out of order changes the bytes of the file.
        blocks.push_back({makeBuffer(frames, [&](int c, int f) { return 0.5f * numberedSample(c, mainFrame + f); }),
            CaptureMicrophone::main, time});
        ++mixFormatBlocks;
        // The second microphone speaks with every third block and is silent for i from 120 to 180,
        // so the writer also meets stretches with one voice.
        if (i % 3 == 0 && (i < 120 || i > 180)) {
            // The channels are swapped against the main microphone's, so a mix-up of channels or
            // microphones shows in the bytes too.
            blocks.push_back({makeBuffer(512, [&](int c, int f) { return 0.25f * numberedSample(1 - c, secondFrame + f); }, at48k),
                CaptureMicrophone::second, time + 0.003});
            secondFrame += 512;
        }
        mainFrame += frames;
        // Time advances by exactly the main block's length, which leaves that microphone without
        // gaps.
        time += double(frames) / 44100;
    }

    for (const bool heldUp : {false, true}) {
        SCOPED_TRACE(heldUp ? "the writer held up" : "the writer keeping up");
        const QString path = takePath(heldUp ? QStringLiteral("held.caf") : QStringLiteral("kept-up.caf"));
        // A box of its own, fed directly, leaves the service's capture path out, so the moment at
        // which blocks reach the writer is decided here alone.
        VoiceTrackRecordingBox box;
        // A converter that returns nothing makes the box resample the 48 kHz blocks linearly.
        box.setConverter([](const PcmBuffer&, CaptureMicrophone) { return nullptr; });
        ASSERT_EQ(box.beginRecording(path), std::nullopt);
        std::promise<void> release;
        if (heldUp) {
            // The first job on the queue waits for the promise, so whatever is queued after it
            // stays unwritten until the release. The future is shared so that the job can be
            // copied along with it.
            box.writeQueue().async([held = release.get_future().share()] { held.wait(); });
        }
        std::uint64_t allocations = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Block& block = blocks[i];
            // Allocations are counted for the main microphone's blocks, which are already at the
            // file's rate; the others have to be resampled into another buffer first.
            const bool mixFormat = block.microphone == CaptureMicrophone::main;
            const auto before = audioThreadAllocationCount();
            {
                // The mark lives in this inner scope, so the count covers the append and not the
                // sending or waiting below.
                std::optional<AudioThreadMark> mark;
                if (mixFormat) {
                    mark.emplace();
                }
                box.append(*block.audio, block.microphone, block.timestamp);
            }
            allocations += audioThreadAllocationCount() - before;
            // Draining after every eighth block gives the ring its buffers back. With the writer
            // held up this wait would hang, since the release comes after the loop.
            if (!heldUp && i % 8 == 0) {
                box.sendQueued(); // as the capture worker does once it finds no more blocks
                box.writeQueue().waitUntilIdle();
            }
        }
        // The release has to come before the wait for the finish, which needs the queue to run.
        if (heldUp) {
            release.set_value();
        } else {
            EXPECT_EQ(allocations, 0u) << "over " << mixFormatBlocks << " blocks";
        }
        std::optional<VoiceTrackFinish> result;
        box.finishRecording([&](const VoiceTrackFinish& finished) { result = finished; });
        for (int i = 0; i < 1000 && !result; ++i) {
            box.writeQueue().waitUntilIdle();
            processEvents();
        }
        ASSERT_TRUE(result && !result->error);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Both passes are compared with one size and one digest, so they must agree with each
        // other as well. The size comes first because a difference there tells more than a changed
        // digest.
        const QByteArray bytes = withoutEncoderNote(file.readAll());
        EXPECT_EQ(bytes.size(), 2298076);
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()).toStdString(),
            "d1932538e0e1a41f303c57afff2c3f0bec5803a40ed716b99b2726ebd1f0093c");
    }
}

TEST_F(VoiceTrackWriterTest, TwoMicrophonesTalkingTogetherMakeATakeAsLongAsTheTalk)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    // 200 pairs of 441 frames with equal capture times make 88200 frames. Written one after the
    // other instead of mixed, they would make 176400.
    for (int i = 0; i < 200; ++i) {
        service.input(0).feed(toneFrames(300, 441, i * 441), 1.0 + i / 100.0);
        service.input(1).feed(toneFrames(500, 441, i * 441), 1.0 + i / 100.0);
        if (i % 20 == 19) {
            service.capturePath().waitUntilIdle();
        }
    }
    service.capturePath().waitUntilIdle();
    const VoiceTrackFinish result = finish();
    ASSERT_FALSE(result.error);
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(takePath());
    EXPECT_NEAR(double(decoded.frameCount()), 2 * 44100, 441) << "two seconds of talk, not four";
    double peak = 0;
    for (float sample : decoded.samples) {
        peak = std::max(peak, double(std::abs(sample)));
    }
    // Each tone is fed at 0.3, so two of them together can reach 0.6.
    EXPECT_GT(peak, 0.5) << "the two voices are summed";
}

TEST_F(VoiceTrackWriterTest, StartAndFinishErrors)
{
    struct Case {
        const char* what;
        // Runs the steps of the case and returns the error to be compared with `code`.
        std::function<std::optional<AudioInputError>()> act;
        int code;
    };
    // The cases run in this order on one service and share its state: the first needs that no take
    // has been started, and the second leaves its take running when the third begins.
    const std::vector<Case> cases = {
        {"a finish without a take",
            [&] {
                std::optional<VoiceTrackFinish> result;
                service.finishVoiceTrackRecording([&](const VoiceTrackFinish& finished) { result = finished; });
                // No queue or event loop is run in between: the answer must be there when the call
                // returns, as no write has to be waited for.
                EXPECT_TRUE(result.has_value()) << "at once";
                return result ? result->error : std::nullopt;
            },
            AudioInputError::notRecording},
        {"a second start while one runs",
            [&] {
                EXPECT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
                return service.startVoiceTrackRecording(takePath(QStringLiteral("other.caf")));
            },
            AudioInputError::alreadyRecording},
        {"a start with the input switched off",
            [&] {
                settings.setInputEnabled(false);
                settings.setDoubleShowEnabled(false);
                // Moves no time, but lets work that is already due run, so that the switched-off
                // inputs take effect before the start.
                clock.advance(0);
                return service.startVoiceTrackRecording(takePath());
            },
            AudioInputError::inputNotRunning},
    };
    for (const Case& c : cases) {
        const auto error = c.act();
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
        EXPECT_EQ(error->message, AudioInputError::of(c.code).message) << c.what;
    }
}

TEST_F(VoiceTrackWriterTest, ASecondStartLeavesTheFirstTakeRecording)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    speak(0, 0.5);
    ASSERT_TRUE(service.startVoiceTrackRecording(takePath(QStringLiteral("other.caf"))).has_value());
    // Starts where the first half second ended, so the two parts together make one second, 44100
    // frames, with the refused start in between.
    speak(0, 0.5, 1.5);
    const VoiceTrackFinish result = finish();
    ASSERT_FALSE(result.error);
    EXPECT_NEAR(double(framesIn(takePath())), 44100, 441);
    // The refused start must not leave a file behind either.
    EXPECT_FALSE(QFile::exists(takePath(QStringLiteral("other.caf"))));
}

TEST_F(VoiceTrackWriterTest, AFinishBeforeAnyAudioGivesAQuarterSecondOfSilenceAndSaysNoAudioArrived)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    const VoiceTrackFinish result = finish();
    ASSERT_FALSE(result.error);
    EXPECT_TRUE(result.noAudio);
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(takePath());
    // A quarter of 44100 frames. The file is valid and can be decoded, so the flag is what tells a
    // caller that nothing was recorded.
    EXPECT_EQ(decoded.frameCount(), 11025);
    EXPECT_TRUE(std::all_of(decoded.samples.begin(), decoded.samples.end(), [](float s) { return s == 0.0f; }));
}

TEST_F(VoiceTrackWriterTest, FortyEightKilohertzAudioIsWrittenAt44100AndTheLinearFallBackKeepsItsLength)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    speak(0, 1.0, 1.0, 48000);
    ASSERT_FALSE(finish().error);
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(takePath());
    EXPECT_EQ(decoded.sampleRate, 44100);
    // The allowance of 300 frames, about 7 ms, leaves room for what the converter adds or drops at
    // the edges.
    EXPECT_NEAR(double(decoded.frameCount()), 44100, 300);

    const auto block = makeBuffer(1024, [](int, int f) { return sineSample(440, 0.3, f, 48000); },
        PcmFormat{48000, 2, PcmSampleType::float32, false});
    // 1024 * 44100 / 48000 = 940.8, and the fraction is dropped.
    EXPECT_EQ(VoiceTrackRecordingBox::resampleLinearly(*block)->frameLength(), 940);

    // Set between two takes; the next one then takes the linear path, and its single block must
    // come to the same 940 frames in the file.
    service.voiceTrackRecordingBox().setConverter([](const PcmBuffer&, CaptureMicrophone) { return nullptr; });
    ASSERT_EQ(service.startVoiceTrackRecording(takePath(QStringLiteral("fallback.caf"))), std::nullopt);
    service.input(0).feed(toneFrames(300, 1024, 0, 48000), 1.0, 48000);
    service.capturePath().waitUntilIdle();
    ASSERT_FALSE(finish().error);
    EXPECT_EQ(framesIn(takePath(QStringLiteral("fallback.caf"))), 940);
}

// A loud onset on both microphones at once, captured at 48 kHz: each chain lets out no more than
// its ceiling, and the take, where the two voices are summed and the onset resampled, is held at
// that ceiling too: the limiter's while it is on, the clip just below full scale while it is off.
TEST_F(VoiceTrackWriterTest, ATakeIsHeldAtTheChainsCeilingAtALoudOnset)
{
    // The ceilings are 10^(dB/20): -1 dB gives 0.891251 and -6 dB gives 0.501187. Without the
    // limiter, ceilingDB has no part in the expected value and the clip at 0.999 is what counts.
    struct Case {
        const char* name;
        bool limiter;
        double ceilingDB;
        float ceiling;
    };
    const Case cases[] = {
        {"the limiter at -1 dBFS", true, -1.0, 0.891251f},
        {"the limiter at -6 dBFS", true, -6.0, 0.501187f},
        {"no limiter", false, -1.0, 0.999f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setMicLimiterEnabled(c.limiter);
        settings.setMicLimiterCeilingDB(c.ceilingDB);
        // The chains must have the new limiter values before the take starts, or the onset would
        // be measured against the previous case's ceiling.
        service.applySettings(false);
        const QString path = takePath(QStringLiteral("onset-%1.caf").arg(int(&c - cases)));
        ASSERT_EQ(service.startVoiceTrackRecording(path), std::nullopt);
        // Silence, then a full-scale square from one frame to the next.
        const int frames = 480;
        for (int block = 0; block < 50; ++block) {
            std::vector<float> onset(std::size_t(frames) * 2);
            for (int f = 0; f < frames; ++f) {
                const int at = block * frames + f;
                // The first 2400 frames, 50 ms or five blocks, are silent. After that the sign
                // flips every 24 frames, a 1 kHz square at 48 kHz, and frame 2400 jumps straight
                // to -1.0 because 2400 / 24 = 100 is even.
                onset[std::size_t(f) * 2] = onset[std::size_t(f) * 2 + 1] = at < 2400 ? 0.0f : ((at / 24) % 2 ? 1.0f : -1.0f);
            }
            for (int mic : {0, 1}) {
                service.input(mic).feed(onset, 1.0 + block * 0.01, 48000);
            }
        }
        service.capturePath().waitUntilIdle();
        ASSERT_FALSE(finish().error);
        const AudioDecodeResult decoded = AudioDecoder::decodeFile(path);
        ASSERT_GT(decoded.frameCount(), 0);
        float peak = 0.0f;
        for (const float sample : decoded.samples) {
            peak = std::max(peak, std::fabs(sample));
        }
        // The factor leaves room for float rounding and no more. Resampling a square overshoots
        // its corners and two voices add up, so a ceiling kept by each chain alone would not be
        // enough here.
        EXPECT_LE(peak, c.ceiling * 1.00001f);
        // Without a lower bound, a take that lost the onset would pass as well.
        EXPECT_GT(peak, c.ceiling * 0.9f) << "the onset is in the take, loud";
    }
}

TEST_F(VoiceTrackWriterTest, MutingDuringATakeDoesNotInterruptIt)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    speak(0, 0.5);
    settings.setInputMuted(true);
    clock.advance(0);
    speak(0, 0.5, 1.5);
    ASSERT_FALSE(finish().error);
    // Both halves count: the muted half second still takes up its time in the file.
    EXPECT_NEAR(double(framesIn(takePath())), 44100, 441);
}

TEST_F(VoiceTrackWriterTest, CaptureStoppingEndsTheTakeWithMinus2010ForAWaitingOrALaterFinish)
{
    for (const bool waiting : {true, false}) {
        const QString path = takePath(waiting ? QStringLiteral("waiting.caf") : QStringLiteral("later.caf"));
        // The stop at the end of the first pass would otherwise leave the second pass without a
        // running input.
        makeBothMicrophonesLive();
        service.applySettings(false);
        ASSERT_EQ(service.startVoiceTrackRecording(path), std::nullopt);
        speak(0, 0.3);
        std::promise<void> release;
        std::shared_future<void> held = release.get_future().share();
        // Holding the writer keeps the finish open, so that the stop below reaches it while it is
        // still waiting.
        service.voiceTrackRecordingBox().writeQueue().async([held] { held.wait(); });
        std::optional<VoiceTrackFinish> result;
        if (waiting) {
            service.finishVoiceTrackRecording([&](const VoiceTrackFinish& finished) { result = finished; });
        }
        emit service.input(0).stopped(QStringLiteral("The recording ended (gone)"));
        release.set_value();
        service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();
        processEvents();
        if (waiting) {
            ASSERT_TRUE(result && result->error);
            EXPECT_EQ(result->error->code, AudioInputError::captureEnded);
        } else {
            // The service has dropped the take by now and answers at once with its own error,
            // whereas the box still knows why the take ended.
            service.finishVoiceTrackRecording([&](const VoiceTrackFinish& finished) { result = finished; });
            ASSERT_TRUE(result && result->error);
            EXPECT_EQ(result->error->code, AudioInputError::notRecording) << "the service finds no take";
            // Cleared so that the previous answer cannot stand in for the next one.
            result.reset();
            service.voiceTrackRecordingBox().finishRecording([&](const VoiceTrackFinish& finished) { result = finished; });
            ASSERT_TRUE(result && result->error);
            EXPECT_EQ(result->error->code, AudioInputError::captureEnded) << "the writer kept the reason";
        }
        // 30 blocks, 13230 frames: the error concerns the finish, not the audio written before it.
        EXPECT_NEAR(double(framesIn(path)), 0.3 * 44100, 441) << "a started take is kept, with what was recorded";
    }
}

TEST_F(VoiceTrackWriterTest, AFinishStuckForSixSecondsTimesOutAndTheFileIsReleasedWhenTheWriteEnds)
{
    ASSERT_EQ(service.startVoiceTrackRecording(takePath()), std::nullopt);
    speak(0, 0.3);
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    service.voiceTrackRecordingBox().writeQueue().async([held] { held.wait(); });

    QSignalSpy released(&service.voiceTrackRecordingBox(), &VoiceTrackRecordingBox::fileReleased);
    std::optional<VoiceTrackFinish> result;
    service.finishVoiceTrackRecording([&](const VoiceTrackFinish& finished) { result = finished; });
    // The timeout runs on the test's clock, so no real seconds pass. It must fall between 4.9 and
    // 6.0 s after the finish was asked for.
    clock.advance(4.9);
    EXPECT_FALSE(result.has_value());
    clock.advance(1.1);
    ASSERT_TRUE(result && result->error);
    EXPECT_EQ(result->error->code, AudioInputError::finalizationTimedOut);
    // The box is free for the caller although its last write has not ended.
    EXPECT_FALSE(service.voiceTrackRecordingBox().isRecording());
    processEvents();
    EXPECT_EQ(released.count(), 0) << "the file is still held by the stuck write";

    release.set_value();
    service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();
    processEvents();
    ASSERT_EQ(released.count(), 1);
    EXPECT_NEAR(double(framesIn(takePath())), 0.3 * 44100, 441) << "the abandoned take is complete once released";

    // The abandoned take must not block the one after it.
    ASSERT_EQ(service.startVoiceTrackRecording(takePath(QStringLiteral("next.caf"))), std::nullopt);
    speak(0, 0.2, 3.0);
    ASSERT_FALSE(finish().error);
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

TEST_F(VoiceTrackWriterTest, TheSegueEditorRecordsThroughTheServiceWithItsErrorsUnchanged)
{
    // The recorder passes its calls on to the same service, so audio fed to the fixture's inputs
    // ends up in its takes.
    MicrophoneVoiceTakes recorder(&service);
    EXPECT_EQ(recorder.permissionState(), VoiceTakeRecorder::PermissionState::authorized);
    EXPECT_TRUE(recorder.isRunning());
    ASSERT_EQ(recorder.startVoiceTrackRecording(takePath()), std::nullopt);
    // The same path is used again; the refusal is expected in the recorder's own error type.
    EXPECT_EQ(recorder.startVoiceTrackRecording(takePath()), VoiceTakeError::alreadyRecording());
    speak(0, 0.3);
    std::optional<VoiceTakeRecorder::Finished> finished;
    recorder.finishVoiceTrackRecording([&](const VoiceTakeRecorder::Finished& result) { finished = result; });
    // The fixture's finish() would ask the service directly, so the same alternation of queue and
    // events is repeated here for the recorder's own callback.
    for (int i = 0; i < 100 && !finished; ++i) {
        service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();
        processEvents();
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->path, takePath());
    EXPECT_FALSE(finished->error);
}

} // namespace
} // namespace kestovane::test
