/*
 * Builds the display labels for a song's own file. localTrackStats does the disk reads on a pool
 * thread, then returns a continuation that formats the results with makeLocalTrackStats and hands
 * them to the caller. The size and the probed facts travel between the two steps by value, so the
 * threads share no mutable state.
 */
#include "library/trackinfo/LocalTrackStats.h"

#include "platform/foundation/BackgroundTaskRunner.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace kestovane::TrackInfoService {
namespace {

const QString kUnknown = QStringLiteral("Unknown");

// Divides by 1000 and rounds to a whole number: 44100 with " kHz" reads "44 kHz". Zero, negative
// and NaN values fail the test and read "Unknown".
QString roundedThousandths(double value, const char* unit)
{
    return value > 0 ? QString::number(qint64(std::round(value / 1000.0))) + QLatin1String(unit) : kUnknown;
}

qint64 fileSizeAt(const QString& path)
{
    // A directory or a missing file gives 0, which makeLocalTrackStats shows as "Unknown".
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

QString formatDuration(double seconds)
{
    // Rounding comes before the split, so 119.6 becomes 120 and reads "2:00", not "1:60".
    const qint64 whole = std::max<qint64>(0, qint64(std::round(seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

LocalTrackStats makeLocalTrackStats(const Song& song, qint64 fileSize, const AudioFileFacts& facts)
{
    LocalTrackStats stats;
    // The length stored with the song wins over the probed one.
    stats.durationLabel = formatDuration(song.durationSeconds.value_or(facts.durationSeconds));
    stats.bitrateLabel = roundedThousandths(double(facts.bitRate), " kbps");
    stats.sampleRateLabel = roundedThousandths(double(facts.sampleRate), " kHz");
    stats.channelLabel = facts.channelCount > 0 ? QString::number(facts.channelCount) : kUnknown;
    stats.fileSizeLabel = fileSize >= 1 ? QLocale().formattedDataSize(fileSize, 1, QLocale::DataSizeSIFormat) : kUnknown;
    const QString extension = QFileInfo(song.url.path()).suffix();
    stats.formatLabel = extension.isEmpty() ? kUnknown : extension.toUpper();
    // Without a set segue point, the end of the silence trim stands in.
    const std::optional<double> point = song.seguePointSeconds ? song.seguePointSeconds : song.silenceTrimEnd;
    stats.seguePointLabel = point ? formatDuration(*point) : QStringLiteral("Not set");
    return stats;
}

void localTrackStats(const Song& song, LocalStatsCompletion completion, const CancellationPtr& cancellation)
{
    BackgroundTaskRunner::threadPool()->start([song, completion = std::move(completion), cancellation]() -> BackgroundTaskRunner::Continuation {
        // Only local files: any other kind of address has no facts to read.
        const QString path = song.url.isLocalFile() ? song.url.toLocalFile() : QString();
        const qint64 size = path.isEmpty() ? 0 : fileSizeAt(path);
        const AudioFileFacts facts = path.isEmpty() ? AudioFileFacts{} : probeAudioFileFacts(path);
        return [song, completion, cancellation, size, facts] {
            // Checked here, after the probe, so a cancellation made while the file was being read
            // still counts. A null token means the job cannot be cancelled.
            if (!cancellation || !cancellation->isCancelled()) {
                completion(makeLocalTrackStats(song, size, facts));
            }
        };
    });
}

} // namespace kestovane::TrackInfoService
