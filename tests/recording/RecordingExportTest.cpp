/*
 * Drives the export of a finished recording, from the temporary CAF file to the saved MP3, M4A or
 * CAF copy. A test writes a tone with the shared fixtures, passes it to RecordingExport::run with
 * a set of encoder steps, then checks the outcome kind, the status text, the files in the folder
 * and whether the temporary file is still there. The steps decide the path taken: the real lame,
 * no lame, or stubs that fail. The last tests check the usability limits and the base names apart
 * from an export. Tests that need lame are skipped where it is not installed.
 */
#include "RecordingFixtures.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"
#include "recording/RecordingExport.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

#include <cstdlib>
#include <ctime>

namespace kestovane::test {
namespace {

using Kind = RecordingExportOutcome::Kind;

class RecordingExportTest : public KestovaneTest {
protected:
    // The path is the same on every call, so a recording has to be exported before the next one is
    // written over it.
    QString recording(double seconds)
    {
        const QString path = home.file(QStringLiteral("in-progress.caf"));
        EXPECT_TRUE(writeToneCaf(path, seconds));
        return path;
    }
    // Only the path is set here and no folder is made, which lets a test put a plain file in its
    // place.
    const QString folder = home.file(QStringLiteral("Shows"));
    const QString base = QStringLiteral("Kestovane_2026-03-14_09-05-07");
};

TEST_F(RecordingExportTest, WithLameTheRecordingBecomesAUsableMp3AndTheTemporaryFileGoes)
{
    const std::optional<QString> lame = installedLame();
    if (!lame) {
        GTEST_SKIP() << "lame is not installed (apt install lame)";
    }
    const QString temporary = recording(1.0);
    const RecordingExportOutcome outcome
        = RecordingExport::run(temporary, folder, base, RecordingExport::standardSteps([lame] { return lame; }));

    EXPECT_EQ(outcome.kind, Kind::mp3);
    EXPECT_EQ(outcome.statusText, "Saved " + base + ".mp3 in " + folder);
    EXPECT_EQ(outcome.savedName, base + ".mp3");
    EXPECT_FALSE(QFile::exists(temporary));
    const RecordingExport::Usability usability = RecordingExport::isUsableAudioFile(outcome.savedPath, 0.15);
    EXPECT_TRUE(usability.usable);
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(outcome.savedPath);
    // MP3 holds 1152 samples a frame, so the decoded length can differ a little from the source.
    // The 0.05 s allowed is 2205 samples at 44.1 kHz, just under two such frames.
    EXPECT_NEAR(decoded.seconds(), 1.0, 0.05);
}

TEST_F(RecordingExportTest, AnEncoderThatFailsReportsItsLastErrorLine)
{
    const std::optional<QString> lame = installedLame();
    if (!lame) {
        GTEST_SKIP() << "lame is not installed (apt install lame)";
    }
    const QString temporary = recording(1.0);
    // A folder where the MP3 should be: lame cannot open its output and exits with an error.
    QDir().mkpath(home.file("taken.mp3"));
    // The returned text is the error; an empty optional means success.
    const std::optional<QString> failure = RecordingExport::convertToMP3(*lame, temporary, home.file("taken.mp3"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_NE(*failure, "lame failed") << "the encoder's own words";
    // A program that cannot be started has to give an error as well, not pass for a finished
    // conversion.
    EXPECT_TRUE(RecordingExport::convertToMP3(home.file("no-such-lame"), temporary, home.file("x.mp3")).has_value());
}

TEST_F(RecordingExportTest, WithoutLameItSavesAnM4aAndTwoStopsInOneSecondKeepBothFiles)
{
    // Both runs share one base name, so the second has to pick a free one. The first run deletes
    // its temporary file before recording() writes the next to the same path.
    const RecordingExportOutcome first = RecordingExport::run(recording(1.0), folder, base, stepsWithoutLame());
    const RecordingExportOutcome second = RecordingExport::run(recording(0.5), folder, base, stepsWithoutLame());

    EXPECT_EQ(first.kind, Kind::m4a);
    EXPECT_EQ(first.statusText, "MP3 export unavailable, saved " + base + ".m4a in " + folder);
    EXPECT_EQ(second.statusText, "MP3 export unavailable, saved " + base + " (2).m4a in " + folder);
    // A space sorts before a full stop, so the numbered file comes first.
    EXPECT_EQ(filesIn(folder), QStringList({base + " (2).m4a", base + ".m4a"}));
    EXPECT_NEAR(AudioDecoder::decodeFile(first.savedPath).seconds(), 1.0, 0.05);
    EXPECT_NEAR(AudioDecoder::decodeFile(second.savedPath).seconds(), 0.5, 0.05);
    EXPECT_TRUE(first.temporaryFileDeleted);
}

TEST_F(RecordingExportTest, WhenBothEncodersFailTheCafIsCopiedAndTheRecordingKept)
{
    const QString temporary = recording(1.0);
    RecordingExport::Steps failing;
    // Returning a text marks the step as failed, so the export falls through both encoders to the
    // plain copy.
    failing.convertToMP3 = [](const QString&, const QString&) { return std::optional<QString>("no mp3"); };
    failing.exportM4A = [](const QString&, const QString&) { return std::optional<QString>("no m4a"); };
    const RecordingExportOutcome outcome = RecordingExport::run(temporary, folder, base, failing);

    EXPECT_EQ(outcome.kind, Kind::cafCopy);
    EXPECT_EQ(outcome.statusText, "MP3 export failed, saved " + base + ".caf in " + folder + " instead");
    EXPECT_TRUE(QFile::exists(temporary));
    // The copy may not lose a frame: one frame at 44.1 kHz lasts about 2.3e-5 s, more than the
    // tolerance.
    EXPECT_NEAR(AudioDecoder::decodeFile(outcome.savedPath).seconds(), 1.0, 1e-6);
}

TEST_F(RecordingExportTest, ARecordingWithoutFramesIsNotSavedAndItsEmptyFileIsDeleted)
{
    // Zero seconds gives a properly closed CAF file that holds no frames.
    const QString temporary = recording(0.0);
    const RecordingExportOutcome outcome = RecordingExport::run(temporary, folder, base, stepsWithoutLame());

    EXPECT_EQ(outcome.kind, Kind::noAudio);
    EXPECT_EQ(outcome.statusText, "Recording save failed: No audio was captured during recording");
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST_F(RecordingExportTest, AFolderThatCannotBeWrittenFailsAndKeepsTheRecording)
{
    // A plain file at the folder's path keeps the export from creating the folder or writing into
    // it.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString temporary = recording(1.0);
    const RecordingExportOutcome outcome = RecordingExport::run(temporary, folder, base, stepsWithoutLame());

    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_EQ(outcome.statusText, "Recording save failed");
    EXPECT_TRUE(QFile::exists(temporary));
}

// A WAV header and `dataBytes` bytes of 8-bit mono silence (128).
void writeU8Wav(const QString& path, quint32 sampleRate, int dataBytes)
{
    QByteArray bytes;
    const auto append32 = [&](quint32 value) {
        const quint32 little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), 4);
    };
    const auto append16 = [&](quint16 value) {
        const quint16 little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), 2);
    };
    bytes.append("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes, so it is 36 plus the data
    // while the whole file is 44 plus the data.
    append32(quint32(36 + dataBytes));
    bytes.append("WAVEfmt ");
    append32(16);
    append16(1);
    append16(1);
    append32(sampleRate);
    // The byte rate equals the sample rate because a mono 8-bit frame is one byte.
    append32(sampleRate);
    append16(1);
    append16(8);
    bytes.append("data");
    append32(quint32(dataBytes));
    bytes.append(QByteArray(dataBytes, char(128)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST_F(RecordingExportTest, UsabilityNeedsMoreThan4096BytesAndMoreThanTheMinimumAtARealRate)
{
    struct Case {
        const char* name;
        quint32 sampleRate;
        int dataBytes;
        bool usable;
    };
    // Each row puts one limit to the test. 4096 - 44 data bytes at 8000 Hz last about 0.51 s, so
    // only the file size can fail there. 6000 bytes at 40000 Hz last exactly 0.15 s in a file
    // above 4096 bytes, so only the length can fail, and one more byte passes.
    const Case cases[] = {
        {"4,096 bytes", 8000, 4096 - 44, false},
        {"4,097 bytes", 8000, 4097 - 44, true},
        {"exactly 0.15 s", 40000, 6000, false},
        {"just over 0.15 s", 40000, 6001, true},
        {"a rate of 0", 0, 8000, false},
    };
    for (const Case& row : cases) {
        const QString path = home.file(QString::fromUtf8(row.name) + ".wav");
        writeU8Wav(path, row.sampleRate, row.dataBytes);
        // The size limits above count on a header of exactly 44 bytes.
        ASSERT_EQ(QFileInfo(path).size(), 44 + row.dataBytes);
        EXPECT_EQ(RecordingExport::isUsableAudioFile(path, 0.15).usable, row.usable) << row.name;
    }
    const RecordingExport::Usability missing = RecordingExport::isUsableAudioFile(home.file("none.mp3"), 0.15);
    EXPECT_FALSE(missing.usable);
    EXPECT_TRUE(missing.error.has_value());
}

TEST_F(RecordingExportTest, BaseNamesCarryTheLocalTimeOfTheirMoment)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    // The C library reads TZ again only when told to, so a tzset follows each change of the
    // variable.
    tzset();
    // India is 5:30 ahead of UTC, so 03:35:07 becomes 09:05:07 in the names.
    const QDateTime moment(QDate(2026, 3, 14), QTime(3, 35, 7), QTimeZone::utc());
    // EXPECT rather than ASSERT: a failure must not return before the time zone is put back.
    EXPECT_EQ(RecordingExport::makeRecordingBaseName(moment), "Kestovane_2026-03-14_09-05-07");
    EXPECT_EQ(RecordingExport::makeRecoveredBaseName(moment), "Kestovane_recovered_2026-03-14_09-05-07");
    qputenv("TZ", previous);
    tzset();
}

} // namespace
} // namespace kestovane::test
