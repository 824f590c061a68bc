// The playing time of a file on disk: exact for the formats our takes are written in, counted for
// the rest, and an error (never a length) for what cannot be opened.

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioFileDuration.h"

#include <functional>

namespace kestovane::test {
namespace {

class AudioFileDurationTest : public KestovaneTest {};

TEST_F(AudioFileDurationTest, measuresWhatOpensAndFailsWhatDoesNot)
{
    // Returns a function that writes the file once its path is known. It captures by value, since
    // the arguments are gone by the time the loop calls it.
    const auto audio = [](AudioFileFormat format, double seconds, int rate) {
        return [=](const QString& path) { return writeAudioFile(path, format, {{sineExpression(440, 0.4)}, seconds, rate}); };
    };
    struct Case {
        const char* name;
        QString fileName;
        // Prepares the file and tells whether that worked. The missing file's maker writes nothing
        // and still returns true.
        std::function<bool(const QString&)> make;
        AudioDecodeStatus status;
        double seconds;
        // The largest difference allowed, in seconds; 0.0 asks for the exact number.
        double tolerance;
    };
    // The WAV lengths follow from frames over rate: 441,000 / 44,100 is 10 s and 1,000 / 48,000 is
    // 1/48 s. An MP3 is made of whole frames of 1,152 samples, 0.026 s at 44.1 kHz, so its
    // tolerance of 0.03 is a little more than one frame.
    const Case cases[] = {
        {"16-bit WAV", "take.wav", audio(AudioFileFormat::wav16, 1.5, 48000), AudioDecodeStatus::ok, 1.5, 1e-9},
        {"float WAV at 8 kHz", "bed.wav", audio(AudioFileFormat::wavFloat, 0.25, 8000), AudioDecodeStatus::ok, 0.25, 1e-9},
        {"FLAC", "sweeper.flac", audio(AudioFileFormat::flac, 2.0, 44100), AudioDecodeStatus::ok, 2.0, 1e-3},
        {"MP3", "drop.mp3", audio(AudioFileFormat::mp3, 2.0, 44100), AudioDecodeStatus::ok, 2.0, 0.03},
        {"441,000 frames at 44.1 kHz", "hour.wav", audio(AudioFileFormat::wav16, 10.0, 44100), AudioDecodeStatus::ok,
            10.0, 0.0},
        {"1,000 frames at 48 kHz", "blip.wav", audio(AudioFileFormat::wav16, 1000.0 / 48000, 48000),
            AudioDecodeStatus::ok, 1.0 / 48, 1e-12},
        {"VBR MP3 without a length header", "vbr.mp3",
            [](const QString& p) {
                // Without the Xing header the file does not state its number of frames, and at a
                // variable bit rate the file size does not give the length either.
                return runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3:sample_rate=44100", "-c:a",
                    "libmp3lame", "-q:a", "5", "-write_xing", "0", p});
            },
            AudioDecodeStatus::ok, 3.0, 0.06},
        {"WAV header with no samples", "silent.wav", [](const QString& p) { return writeBytes(p, wavHeaderWithoutData()); },
            AudioDecodeStatus::ok, 0.0, 0.0},
        {"missing file", "gone.wav", [](const QString&) { return true; }, AudioDecodeStatus::fileNotFound, 0.0, 0.0},
        {"text file", "notes.wav", [](const QString& p) { return writeBytes(p, "Top of the hour.\n"); },
            AudioDecodeStatus::unrecognisedFormat, 0.0, 0.0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = home.file(item.fileName);
        ASSERT_TRUE(item.make(path));

        const AudioFileDuration duration = audioFileDuration(QUrl::fromLocalFile(path));

        EXPECT_EQ(duration.status, item.status) << duration.message.toStdString();
        // Checked for failures too: a file that cannot be measured must report 0 seconds.
        EXPECT_NEAR(duration.seconds, item.seconds, item.tolerance);
        // A message comes with a failure and only then.
        EXPECT_EQ(duration.message.isEmpty(), item.status == AudioDecodeStatus::ok);
    }
}

} // namespace
} // namespace kestovane::test
