#pragma once

#include "library/Song.h"
#include "platform/audio/AudioFileFacts.h"
#include "platform/foundation/Cancellation.h"

#include <QString>

#include <functional>

// The facts of a library song's own audio file in seven labels ready to show. Nothing fails: a fact
// that cannot be read reads "Unknown" ("Not set" for the segue point, "0:00" for the length).
namespace kestovane {

struct LocalTrackStats {
    QString durationLabel;
    QString bitrateLabel;
    QString sampleRateLabel;
    QString channelLabel;
    QString fileSizeLabel;
    QString formatLabel;
    QString seguePointLabel;
};

namespace TrackInfoService {

using LocalStatsCompletion = std::function<void(const LocalTrackStats&)>;

// Probes the song's file on a worker and answers on the main thread; a cancelled job never answers.
void localTrackStats(const Song& song, LocalStatsCompletion completion, const CancellationPtr& cancellation);

// The labels from what was read: the file's size in bytes (0 when unknown) and its probed facts.
LocalTrackStats makeLocalTrackStats(const Song& song, qint64 fileSize, const AudioFileFacts& facts);

// Whole minutes (past 59 too), a colon and two-digit seconds, rounded halves away from zero;
// below zero reads "0:00".
QString formatDuration(double seconds);

} // namespace TrackInfoService

} // namespace kestovane
