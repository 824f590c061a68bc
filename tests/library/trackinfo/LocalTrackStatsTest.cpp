// The local file facts: the labels from what was read, and the probe of generated files.

#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "TestHome.h"
#include "library/trackinfo/LocalTrackStats.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

using namespace TrackInfoService;

// Checks how facts about a local audio file turn into display labels, in two stages. The first
// test hands plain numbers to makeLocalTrackStats and formatDuration, so rounding and fallbacks
// are checked without touching a file. The fixture tests then go through localTrackStats, which
// answers by a completion, on files generated in the test's home folder. Those files have known
// rates, lengths and sizes, so the expected labels can be worked out by hand.
TEST(LocalTrackLabelsTest, FactsBecomeLabels)
{
    // Rates are rounded to whole thousands: 127500 gives 128 and 22050 gives 22. A zero means the
    // fact was not read and gives "Unknown" for that label alone, as the third row shows.
    const struct {
        std::int64_t bitRate;
        int sampleRate;
        int channels;
        const char* bitrateLabel;
        const char* sampleRateLabel;
        const char* channelLabel;
    } facts[] = {
        {320000, 44100, 2, "320 kbps", "44 kHz", "2"},
        {127500, 48000, 1, "128 kbps", "48 kHz", "1"},
        {0, 22050, 0, "Unknown", "22 kHz", "Unknown"},
        {0, 0, 0, "Unknown", "Unknown", "Unknown"},
    };
    Song song;
    // The name holds two dots, so the WAV label proves that only the last suffix counts.
    song.url = QUrl::fromLocalFile(QStringLiteral("/music/a.song.wav"));
    for (const auto& f : facts) {
        SCOPED_TRACE(f.bitrateLabel);
        const LocalTrackStats stats = makeLocalTrackStats(song, 0, {f.bitRate, f.sampleRate, f.channels, 0});
        EXPECT_EQ(stats.bitrateLabel, QLatin1String(f.bitrateLabel));
        EXPECT_EQ(stats.sampleRateLabel, QLatin1String(f.sampleRateLabel));
        EXPECT_EQ(stats.channelLabel, QLatin1String(f.channelLabel));
        EXPECT_EQ(stats.fileSizeLabel, QStringLiteral("Unknown"));
        EXPECT_EQ(stats.formatLabel, QStringLiteral("WAV"));
    }

    // Seconds are rounded to the nearest whole one before the split: 187.5 becomes 188, which is
    // 3:08. Minutes run past 60 without an hour part, and a negative length shows as 0:00.
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{187.5, "3:08"}, {3725, "62:05"}, {0, "0:00"}, {59.49, "0:59"}, {-3, "0:00"}};
    for (const auto& d : durations) {
        EXPECT_EQ(formatDuration(d.seconds), QLatin1String(d.text)) << d.seconds;
    }

    // The segue point wins over the end of the silence trim; the latter is used only when no segue
    // point is set, so 190 s shows as 3:10 in the second row.
    const struct {
        std::optional<double> seguePoint;
        std::optional<double> trimEnd;
        const char* label;
    } points[] = {{95.0, 190.0, "1:35"}, {std::nullopt, 190.0, "3:10"}, {std::nullopt, std::nullopt, "Not set"}};
    for (const auto& p : points) {
        song.seguePointSeconds = p.seguePoint;
        song.silenceTrimEnd = p.trimEnd;
        EXPECT_EQ(makeLocalTrackStats(song, 0, {}).seguePointLabel, QLatin1String(p.label));
    }

    // The last number of the braces is the probed length, 300 s or 5:00, used only once the song
    // has no length of its own.
    song.durationSeconds = 61;
    EXPECT_EQ(makeLocalTrackStats(song, 0, {0, 0, 0, 300}).durationLabel, QStringLiteral("1:01")) << "the song's length comes first";
    song.durationSeconds.reset();
    EXPECT_EQ(makeLocalTrackStats(song, 0, {0, 0, 0, 300}).durationLabel, QStringLiteral("5:00"));
    song.url = QUrl::fromLocalFile(QStringLiteral("/music/noextension"));
    EXPECT_EQ(makeLocalTrackStats(song, 0, {}).formatLabel, QStringLiteral("Unknown"));
}

class LocalTrackStatsTest : public KestovaneTest {
protected:
    // The default locale is process-wide. Fixing it to US English settles the decimal point that
    // the size labels below are compared with.
    LocalTrackStatsTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LocalTrackStatsTest() override { QLocale::setDefault(QLocale::system()); }

    // Turns the completion into a return value by running the event loop until it has been called.
    // The song carries only its address, so a length in the result must come from the file. With
    // no answer in time, the expectation fails and empty stats are returned.
    LocalTrackStats statsOf(const QString& path)
    {
        Song song;
        song.url = QUrl::fromLocalFile(path);
        std::optional<LocalTrackStats> stats;
        localTrackStats(song, [&](const LocalTrackStats& s) { stats = s; }, {});
        EXPECT_TRUE(processEventsUntil([&] { return stats.has_value(); }));
        return stats.value_or(LocalTrackStats{});
    }
};

TEST_F(LocalTrackStatsTest, GeneratedFilesAreProbed)
{
    const QString stereo = home.file(QStringLiteral("stereo.wav"));
    // One second of two 16-bit channels at 44100 Hz makes 44100 × 2 × 16 = 1,411,200 bits, hence
    // the 1411 kbps expected below.
    ASSERT_TRUE(writeAudioFile(stereo, AudioFileFormat::wav16, {{sineExpression(440, 0.5), sineExpression(660, 0.5)}, 1.0, 44100}));
    const QString mono = home.file(QStringLiteral("mono.wav"));
    ASSERT_TRUE(writeAudioFile(mono, AudioFileFormat::wav16, {{sineExpression(440, 0.5)}, 2.0, 22050}));
    const QString mp3 = home.file(QStringLiteral("loud.mp3"));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2", "-c:a",
        "libmp3lame", "-b:a", "320k", mp3}));
    const QString video = home.file(QStringLiteral("picture.mp4"));
    ASSERT_TRUE(writeVideoOnlyFile(video));

    const LocalTrackStats s = statsOf(stereo);
    EXPECT_EQ(s.sampleRateLabel, QStringLiteral("44 kHz"));
    EXPECT_EQ(s.channelLabel, QStringLiteral("2"));
    EXPECT_EQ(s.bitrateLabel, QStringLiteral("1411 kbps"));
    EXPECT_EQ(s.durationLabel, QStringLiteral("0:01"));
    // Only the start and the unit are compared, because the file's header adds some bytes to the
    // 176,400 of samples.
    EXPECT_TRUE(s.fileSizeLabel.startsWith(QStringLiteral("176.")) && s.fileSizeLabel.endsWith(QStringLiteral(" kB")))
        << s.fileSizeLabel.toStdString() << ": about 176,400 bytes in SI units";
    EXPECT_EQ(s.formatLabel, QStringLiteral("WAV"));

    const LocalTrackStats m = statsOf(mono);
    EXPECT_EQ(m.sampleRateLabel, QStringLiteral("22 kHz"));
    EXPECT_EQ(m.channelLabel, QStringLiteral("1"));

    const LocalTrackStats l = statsOf(mp3);
    EXPECT_EQ(l.sampleRateLabel, QStringLiteral("48 kHz"));
    EXPECT_EQ(l.bitrateLabel, QStringLiteral("320 kbps"));
    EXPECT_EQ(l.durationLabel, QStringLiteral("0:03"));
    EXPECT_EQ(l.formatLabel, QStringLiteral("MP3"));

    // Without an audio stream the three audio labels fall back to "Unknown", while length and size
    // do not depend on one.
    const LocalTrackStats v = statsOf(video);
    EXPECT_EQ(v.bitrateLabel, QStringLiteral("Unknown"));
    EXPECT_EQ(v.sampleRateLabel, QStringLiteral("Unknown"));
    EXPECT_EQ(v.channelLabel, QStringLiteral("Unknown"));
    EXPECT_EQ(v.durationLabel, QStringLiteral("0:01")) << "the length still comes from the file";
    EXPECT_NE(v.fileSizeLabel, QStringLiteral("Unknown"));
}

TEST_F(LocalTrackStatsTest, MissingOrUnreadableFilesGiveUnknownFacts)
{
    const LocalTrackStats missing = statsOf(home.file(QStringLiteral("gone.flac")));
    EXPECT_EQ(missing.fileSizeLabel, QStringLiteral("Unknown"));
    EXPECT_EQ(missing.sampleRateLabel, QStringLiteral("Unknown"));
    // A length that could not be read shows as 0:00, not as "Unknown" like the other facts.
    EXPECT_EQ(missing.durationLabel, QStringLiteral("0:00"));
    // The format label is taken from the name, so even a file that does not exist has one.
    EXPECT_EQ(missing.formatLabel, QStringLiteral("FLAC"));

    const QString text = home.file(QStringLiteral("notes.mp3"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1500, 'x'));
    // QFile buffers its writes, so the file must be closed before the probe or its size could be
    // read too small.
    file.close();
    const LocalTrackStats junk = statsOf(text);
    // 1500 bytes are 1.5 kB in units of 1000; units of 1024 would give about 1.46. The size stays
    // known although the content is no audio.
    EXPECT_EQ(junk.fileSizeLabel, QStringLiteral("1.5 kB"));
    EXPECT_EQ(junk.channelLabel, QStringLiteral("Unknown"));

    EXPECT_EQ(statsOf(home.path()).fileSizeLabel, QStringLiteral("Unknown")) << "a folder is no file";
}

} // namespace
} // namespace kestovane::test
