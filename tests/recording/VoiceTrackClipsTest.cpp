/*
 * Checks how a trimmed voice track becomes something the playout can play. The manager renders the
 * window between the trims to a clip file, reuses that clip while it is whole, and goes back to
 * the stored take when no clip is needed or none can be made. The playout item then carries the
 * matching path, duration text and audible range. The tests build tracks by hand beside a real
 * manager, and replace its frame reader to count reads or to make one fail.
 */
#include "VoiceTrackFixture.h"
#include "../platform/audio/FloatWavWriter.h"

#include "platform/audio/AudioFileDuration.h"

#include <QFile>

namespace kestovane::test {
namespace {

class VoiceTrackClipsTest : public VoiceTrackTest {
protected:
    // A stored track whose take holds `fileSeconds` of audio while the entry says `seconds`.
    VoiceTrackItem storedTrack(VoiceTrackManager& manager, double seconds, double trimStart, double trimEnd,
        double fileSeconds)
    {
        // The track is not added to the manager's library; the manager is only asked where its
        // file belongs.
        VoiceTrackItem track;
        track.title = QStringLiteral("Weather");
        // The id in the file name is a new one, not track.id, while clip names are built from
        // track.id.
        track.fileName = QStringLiteral("vt-") + uuidText(QUuid::createUuid()) + QStringLiteral(".caf");
        track.durationSeconds = seconds;
        track.trimStartSeconds = trimStart;
        track.trimEndSeconds = trimEnd;
        // A negative length leaves the take without a file, which stands for one that cannot be
        // read.
        if (fileSeconds >= 0) {
            writeTake(manager.storedFilePath(track), fileSeconds);
        }
        return track;
    }

    static double secondsOf(const QString& path) { return audioFileDuration(QUrl::fromLocalFile(path)).seconds; }
};

TEST_F(VoiceTrackClipsTest, LogItemsPlayTheAudibleWindow)
{
    struct Case {
        const char* name;
        double seconds;
        double trimStart;
        double trimEnd;
        double fileSeconds; // below 0: no file
        QString clipSuffix; // empty: the stored take plays
        QString durationText;
        // The scan range counts from the start of the file that plays: from 0 for a clip, and from
        // the trim for a stored take.
        double scanStart;
        double scanEnd;
        double scanLength;
    };
    // In the first row the window runs from 1.5 s to 10 - 2 = 8 s, so the clip name ends in
    // 1500-8000 and the length is 6.5 s, shown as 0:06 because fractions are dropped. In the
    // second a start of 9.95 s is pulled back to 9.9 s, which leaves 0.1 s to play. In the row
    // beyond the end, the entry says 10 s but the file holds 1 s, so the window from 5 s has no
    // audio and the take plays with its trims as the scan range.
    const std::vector<Case> cases = {
        {"trimmed both ends", 10, 1.5, 2, 10, "-1500-8000.caf", "0:06", 0, 6.5, 6.5},
        {"start trim past the last 0.1 s", 10, 9.95, 0, 10, "-9900-10000.caf", "0:00", 0, 0.1, 0.1},
        {"untrimmed plays the take", 75.9, 0, 0, 1, "", "1:15", 0, 75.9, 75.9},
        {"no length plays the take", 0, 0, 0, 1, "", "0:00", 0, 0.1, 0.1},
        {"a start trim within a millisecond counts as none", 10, 0.0005, 0, 1, "", "0:09", 0.0005, 10, 10},
        {"a window beyond the end of the audio falls back to the take", 10, 5, 0, 1, "", "0:05", 5, 10, 10},
        {"an unreadable take falls back to it", 10, 1, 1, -1, "", "0:08", 1, 9, 10},
    };
    VoiceTrackManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VoiceTrackItem track = storedTrack(manager, c.seconds, c.trimStart, c.trimEnd, c.fileSeconds);
        const PlayoutItem item = manager.makePlayoutItem(track);
        const QString path = item.url.toLocalFile();
        if (c.clipSuffix.isEmpty()) {
            EXPECT_EQ(path, manager.storedFilePath(track));
        } else {
            EXPECT_EQ(QFileInfo(path).fileName(), "vt-" + uuidText(track.id) + c.clipSuffix);
            // The clip may be off by one frame at most.
            EXPECT_NEAR(secondsOf(path), c.scanLength, 1.0 / 44100);
        }
        EXPECT_EQ(item.duration, c.durationText);
        EXPECT_EQ(item.title, "Weather");
        EXPECT_TRUE(item.isVoiceTrack);
        EXPECT_FALSE(item.voiceTrackDuckingEnabled);
        EXPECT_TRUE(item.isImaging());
        EXPECT_EQ(item.artist, track.categoryDisplayName()) << "told by its own category";
        EXPECT_FALSE(item.publishMetadata);
        EXPECT_EQ(item.status, PlayoutItem::PlayoutStatus::queued);
        // ASSERT, because the lines below read through the optional.
        ASSERT_TRUE(item.silenceScan);
        EXPECT_NEAR(item.silenceScan->audioStartSeconds, c.scanStart, 1e-9);
        EXPECT_NEAR(item.silenceScan->audioEndSeconds, c.scanEnd, 1e-9);
        EXPECT_NEAR(item.silenceScan->duration, c.scanLength, 1e-9);
        EXPECT_EQ(item.silenceScan->confidence, 1.0);
    }
}

// A take in the clip's own format is copied frame for frame; any other file is decoded.
TEST_F(VoiceTrackClipsTest, TheClipHoldsTheWindowsAudio)
{
    VoiceTrackManager manager;
    const VoiceTrackItem track = storedTrack(manager, 3, 1, 1, 3);
    const QString wavTake = home.file("take.wav");
    // The channels carry different tones, so swapped or mixed channels would show in the
    // comparison.
    ASSERT_TRUE(writeFloatWav(wavTake, 44100, generateFrames(3 * 44100, [](std::int64_t n, int channel) {
        return float(0.25 * std::sin(2 * M_PI * (channel == 0 ? 300.0 : 500.0) * double(n) / 44100));
    })));
    const QString wavClip = QDir(manager.clipsDirectory()).filePath("wav-clip.caf");
    // The result is an optional error, so false means the clip was written. The last two arguments
    // are the window's start and end in seconds.
    ASSERT_FALSE(manager.renderTrimmedClip(wavTake, wavClip, 1, 2));
    const auto clip = manager.playableClipURL(track);
    ASSERT_TRUE(clip.ok());

    for (const auto& [take, clipPath] : {std::pair{manager.storedFilePath(track), *clip.value}, std::pair{wavTake, wavClip}}) {
        SCOPED_TRACE(take.toStdString());
        const AudioDecodeResult whole = AudioDecoder::decodeFile(take);
        const AudioDecodeResult window = AudioDecoder::decodeFile(clipPath);
        ASSERT_EQ(window.frameCount(), 44100);
        // Samples are interleaved in pairs, so the second from 1 s to 2 s lies between 2 * 44100
        // and 4 * 44100.
        const std::vector<float> expected(whole.samples.begin() + 2 * 44100, whole.samples.begin() + 4 * 44100);
        // The samples are compared exactly: no rounding or shift by a frame is allowed on either
        // path.
        EXPECT_EQ(window.samples, expected);
    }
}

TEST_F(VoiceTrackClipsTest, RenderErrorsAreValues)
{
    VoiceTrackManager manager;
    const QString out = QDir(manager.clipsDirectory()).filePath("out.caf");

    const QString take = home.file("take.caf");
    writeTake(take, 1);
    // The take lasts 1 s, so a window from 5 s to 6 s holds none of it.
    const auto beyond = manager.renderTrimmedClip(take, out, 5, 6);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->domain, "Kestovane.VoiceTracks");
    EXPECT_EQ(beyond->code, -21);
    EXPECT_EQ(beyond->message, "The trimmed voice track range is empty.");

    const QString empty = home.file("empty.caf");
    // Opening and closing without a write leaves a readable file with no frames, which has an
    // error code of its own.
    CafWriter writer;
    ASSERT_TRUE(writer.open(empty));
    ASSERT_TRUE(writer.close());
    const auto noAudio = manager.renderTrimmedClip(empty, out, 0, 1);
    ASSERT_TRUE(noAudio);
    EXPECT_EQ(noAudio->code, -20);
    EXPECT_EQ(noAudio->message, "The voice track has no audio to render.");

    const auto missing = manager.renderTrimmedClip(home.file("missing.caf"), out, 0, 1);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 0);
    EXPECT_FALSE(missing->message.isEmpty());
    // The three failed renders shared this path, and none may leave a file there.
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(VoiceTrackClipsTest, ACachedClipIsReusedOnlyWhileItHoldsTheWholeWindow)
{
    VoiceTrackManager manager;
    const VoiceTrackItem track = storedTrack(manager, 4, 1, 1, 4);
    int reads = 0;
    // The reader passes the work on and counts it, so a count of 0 shows that no clip was
    // rendered.
    manager.setClipFrameReader([&reads](AudioDecoder& decoder, float* interleaved, std::int64_t frames) {
        ++reads;
        return decoder.readInto(interleaved, frames);
    });
    const QString clip = *manager.playableClipURL(track).value;
    // Without this check the count of 0 below would also pass if the reader were never used.
    ASSERT_GT(reads, 0);

    reads = 0;
    EXPECT_EQ(manager.playableClipURL(track).value, clip);
    EXPECT_EQ(reads, 0) << "a valid clip is not rendered again";

    struct Damage {
        const char* name;
        std::function<void()> apply;
    };
    // The last damage is a sound clip of 1 s, from 1 s to 2 s, under the name of the window from 1
    // s to 3 s. It opens and plays, so only its length gives it away.
    const std::vector<Damage> damages = {
        {"empty file", [&] { putFile(clip, QByteArray()); }},
        {"zero frames", [&] { CafWriter w; w.open(clip); w.close(); }},
        {"cut short", [&] { manager.renderTrimmedClip(manager.storedFilePath(track), clip, 1, 2); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        damage.apply();
        // Reset after the damage is done, since that step may itself render and raise the count.
        reads = 0;
        EXPECT_EQ(manager.playableClipURL(track).value, clip);
        EXPECT_GT(reads, 0);
        EXPECT_NEAR(secondsOf(clip), 2.0, 1.0 / 44100);
    }
}

TEST_F(VoiceTrackClipsTest, AShortRenderIsNeverKept)
{
    VoiceTrackManager manager;
    const VoiceTrackItem track = storedTrack(manager, 4, 1, 1, 4);
    // The read fails after the first chunk, as a damaged file or disk would.
    int reads = 0;
    manager.setClipFrameReader([&reads](AudioDecoder& decoder, float* interleaved, std::int64_t frames) {
        // The first chunk is read as usual and later ones report a partial read, so the render
        // breaks off with some audio already read.
        return ++reads == 1 ? decoder.readInto(interleaved, frames) : AudioReadResult{AudioDecodeStatus::partial, {}, 0, true};
    });

    const auto clip = manager.playableClipURL(track);
    ASSERT_TRUE(clip.error);
    EXPECT_EQ(clip.error->code, -22);
    EXPECT_EQ(clip.error->message, "The trimmed voice track could not be rendered.");
    // Hidden files are listed too, so that a leftover working file would be seen.
    EXPECT_TRUE(QDir(manager.clipsDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The playout item still has to work: it plays the stored take and leaves the trims, 1 s to 4
    // - 1 = 3 s, to the scan range.
    const PlayoutItem item = manager.makePlayoutItem(track);
    EXPECT_EQ(item.url.toLocalFile(), manager.storedFilePath(track));
    EXPECT_NEAR(item.silenceScan->audioStartSeconds, 1, 1e-9);
    EXPECT_NEAR(item.silenceScan->audioEndSeconds, 3, 1e-9);
}

TEST_F(VoiceTrackClipsTest, BuildPlayoutItemOfATakeWithoutTrack)
{
    VoiceTrackManager manager;
    // No file is written at this path, and the length of -3 has to read as 0 in the duration text
    // and in the scan.
    const PlayoutItem item = manager.buildPlayoutItem("Take", home.file("take.caf"), std::nullopt, -3);
    EXPECT_EQ(item.duration, "0:00");
    ASSERT_TRUE(item.silenceScan);
    EXPECT_EQ(item.silenceScan->audioStartSeconds, 0);
    EXPECT_EQ(item.silenceScan->audioEndSeconds, 0);
    EXPECT_EQ(item.silenceScan->duration, 0);
}

} // namespace
} // namespace kestovane::test
