#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestovane {

// What one export of a program recording came to.
struct RecordingExportOutcome {
    enum class Kind { mp3, m4a, cafCopy, noAudio, failed };
    Kind kind = Kind::failed;
    // The saved file's path and name (with extension); empty for noAudio and failed.
    QString savedPath;
    QString savedName;
    // The status line the recorder shows.
    QString statusText;
    bool temporaryFileDeleted = false;
};

// Turns a finished program recording (the CAF the recorder wrote) into one file in the recording
// folder: an MP3 made by `lame`, else an M4A (AAC-LC), else a copy of the CAF. Each is written under
// a hidden partial name and takes its finished name only once it is whole and usable; a failed
// attempt (a full disk, an encoder that stopped) leaves nothing behind. An earlier file is never
// replaced: a taken name gets " (2)", " (3)" and so on. A recording without a single frame is not
// exported: its empty file is deleted and the outcome says no audio was captured.
//
// Worker threads only: every step reads and writes the disk, and the MP3 step runs a program.
class RecordingExport {
public:
    static inline const QString kErrorDomain = QStringLiteral("Kestovane.Recording");
    static inline const QString kNoAudioText = QStringLiteral("No audio was captured during recording");
    static inline const QString kSaveFailedStatus = QStringLiteral("Recording save failed");
    static constexpr double kMinimumSeconds = 0.15;
    static constexpr qint64 kMinimumBytes = 4096;
    static constexpr int kBitsPerSecond = 192000;

    // One export step: converts the source into the destination; the reason when it fails.
    using Step = std::function<std::optional<QString>(const QString& source, const QString& destination)>;
    // Where the MP3 step finds `lame`: the program the encoder manager found, or none.
    using LameLocator = std::function<std::optional<QString>()>;

    struct Steps {
        Step convertToMP3;
        Step exportM4A;
    };
    // The MP3 step on `lame` from `locateLame`, the M4A step on FFmpeg's AAC encoder.
    static Steps standardSteps(LameLocator locateLame);

    // Runs the export and says what it came to. `folder` is created when missing.
    static RecordingExportOutcome run(const QString& temporaryPath, const QString& folder, const QString& baseName,
        const Steps& steps);

    // "Kestovane_" + the time as "yyyy-MM-dd_HH-mm-ss", in the user's locale and time zone.
    static QString makeRecordingBaseName(const QDateTime& time);
    // "Kestovane_recovered_" + the time, for a recording found unfinished at start-up.
    static QString makeRecoveredBaseName(const QDateTime& time);

    // The hidden files an export of `baseName` into `folder` writes until a format is whole
    // (".<baseName>.partial.mp3", ".m4a" and ".caf").
    static QStringList partialPaths(const QString& folder, const QString& baseName);
    // Whether `path` has the form of such a file.
    static bool isPartialPath(const QString& path);

    // `folder`/`baseName`.`extension`, or with " (2)", " (3)" ... before the extension when that is
    // taken.
    static QString freeDestination(const QString& folder, const QString& baseName, const QString& extension);

    // Usable: more than 4,096 bytes, opens as audio, at least one frame at a rate above 0, lasting
    // strictly longer than `minimumSeconds`. The reason when the file cannot be read at all.
    struct Usability {
        bool usable = false;
        std::optional<QString> error;
    };
    static Usability isUsableAudioFile(const QString& path, double minimumSeconds);

    // The recording's first frame exists. The reason when the file does not open as audio.
    static std::optional<QString> checkHasAudio(const QString& path, bool* hasAudio);

    // Decodes the source to 16-bit PCM and pipes it to `lame` (192 kbit/s) writing `destination`.
    static std::optional<QString> convertToMP3(const QString& lameExecutable, const QString& source,
        const QString& destination);
};

} // namespace kestovane
