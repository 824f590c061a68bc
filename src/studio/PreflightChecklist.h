#pragma once

#include "playout/PlayoutItem.h"
#include "studio/OnAirSafetyCheck.h"

#include <QList>

#include <functional>
#include <optional>

namespace kestovane {

// "Ready for air?": eleven checks, always in the same order, from a snapshot of the studio.
// Reads only; the file tests come in as answers already known (the caller tests files off the
// main thread), so an evaluation never touches the disk.
class PreflightChecklist {
public:
    struct Inputs {
        QList<PlayoutItem> items;
        std::optional<int> currentIndex;
        bool isPlaying = false;

        bool mainMuted = false;
        // Why the program reaches no output device; none while one takes it.
        std::optional<QString> programDeviceProblem;
        float mainVolume = 1.0f;
        float previewVolume = 1.0f;
        // Why the cue player reaches no output device; none while one takes it.
        std::optional<QString> previewDeviceProblem;
        // Hear On-Air holds the local outputs silent: the on-air monitor is what the studio hears
        // of the program, and the program and preview rows judge it.
        bool hearOnAirHeld = false;
        bool onAirMonitorPlaying = false;
        float onAirMonitorVolume = 0.0f;
        bool inputEnabled = false;
        bool inputMuted = false;

        QString microphoneStatusText;
        bool microphonePermissionDenied = false;
        bool microphoneClipDetected = false;

        bool isRecording = false;
        bool hasRecordingFolder = false;

        QString broadcastStatusText;
        bool isStreaming = false;
        bool isConnecting = false;
        bool hasBroadcastError = false;
        // The selected saved profile's `enabled` flag; none when no profile can be read.
        std::optional<bool> selectedProfileEnabled;
        std::optional<QString> lastMetadataStatus;
        std::optional<QString> lastMetadataValue;

        bool isDeadAirDetected = false;
        double deadAirSeconds = 0.0;
        bool isProgramFeedStale = false;

        // Whether the file of a log row is missing (unreachable or unanswered counts as missing).
        std::function<bool(const QUrl&)> isFileMissing;
        // How many rows of `items` have a missing file, when the caller has counted them already;
        // then isFileMissing is not asked.
        std::optional<int> missingFileCount;
    };

    static QList<OnAirSafetyCheck> build(const Inputs& inputs);
    static OnAirSafetyCheck programOutputCheck(const Inputs& inputs);
    static OnAirSafetyCheck previewOutputCheck(const Inputs& inputs);

    static std::optional<PlayoutItem> nextQueuedItem(const QList<PlayoutItem>& items, std::optional<int> currentIndex);
    static OnAirSafetyLevel microphoneCheckLevel(const Inputs& inputs);
    static OnAirSafetyLevel broadcastCheckLevel(const Inputs& inputs);
    static QString metadataCheckDetail(const Inputs& inputs);
    static OnAirSafetyLevel worstLevel(const QList<OnAirSafetyCheck>& checks);
};

} // namespace kestovane
