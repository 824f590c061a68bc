#pragma once

#include "audio/SavedSeguePreviewClip.h"
#include "platform/foundation/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class AudioDevices;
class AudioGraph;
class AudioOutput;
class AudioSettings;
class DeviceAudioOutput;
class MixerNode;
class PlayerNode;

// The cue player: plays a segment of one file, or a saved segue laid out as clips on a timeline,
// on the preview output device, so that auditioning never reaches the program output. It has a
// graph and an output of its own (never the playout engine's): a player node for single files
// and one node per clip of a saved segue, all into one preview mixer whose output volume is the
// preview volume. Starting any preview first stops whatever was sounding.
//
// Routing: the output plays on the device named by AudioSettings::previewDeviceUID, or on the
// server's default output while none is named or the named one is missing (the missing one is
// reported once). Naming none after a device moves the output to the default at once, and it
// follows the default from then on, as it does from the start. A device that vanishes mid-preview hands the preview to the default without
// stopping it; the output moves back when it returns.
//
// Every segment carries the token of the play that scheduled it, so a completion that arrives
// late (after a stop, a pause or a restart of the same file) never ends a newer preview.
//
// Diagnostics go to standard output as "AudioPreviewer: ..." lines. Main thread only.
class AudioPreviewer : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>(AudioGraph&)>;

    struct Options {
        // Sound server of the device list and the device output; empty: the environment's.
        QString serverAddress;
        double reconnectSeconds = 3.0;
        // Plays the graph somewhere other than a device (tests render it offline); the previewer
        // then has no device list and cannot be routed.
        OutputFactory makeOutput;
    };

    // What pause() remembered for a later resume.
    struct PausedPreview {
        QUrl url;
        double time = 0;
        std::optional<double> endTime;
    };

    explicit AudioPreviewer(QObject* parent = nullptr);
    explicit AudioPreviewer(Options options, QObject* parent = nullptr);
    ~AudioPreviewer() override;

    // Keeps the settings, applies their preview device and volume, and follows their preview
    // notification from now on.
    void attachSettings(AudioSettings* settings);
    void startEngineIfNeeded();
    // Percent, clamped to 0...100, written back to the settings' previewVolume.
    void setVolume(float percent);
    // Routes the output to the output device with this unique id; an empty id routes it to the
    // server's default output, which it then follows.
    void setOutputDevice(const QString& uniqueId);
    // The settings attached, or null.
    AudioSettings* settings() const;

    // Plays `url` from `start` to `end` (to the end of the file when absent or not after start).
    void play(const QUrl& url, double start, std::optional<double> end = std::nullopt, Completion completion = {});
    void pause();
    // Pause, resume or start, for one play/pause button.
    void togglePlayback(const QUrl& url, double start, std::optional<double> end = std::nullopt);
    // Stops every preview, each with a kStopDeclickSeconds ramp to silence (no click); never
    // calls a completion. A pause ramps out the same way.
    void stop();
    static constexpr double kStopDeclickSeconds = 0.01;
    bool isPlaying() const;

    // Saved segues: the clips play together from timeline position `startPosition`, each at its
    // offset from one common start, and the preview stops by itself at the end of the timeline.
    void playSavedSeguePreview(const QList<SavedSeguePreviewClip>& clips, double duration, double startPosition);
    // The last started saved segue (kept after it ends, so a seek can start it again).
    const QList<SavedSeguePreviewClip>& savedSeguePreviewClips() const { return m_savedSeguePreviewClips; }
    double savedSeguePreviewDuration() const { return m_savedSeguePreviewDuration; }
    static float savedSeguePreviewGain(const SavedSeguePreviewClip& clip, double position) { return clip.gainAt(position); }

    // Empty while no single-file preview is current (it stays set while paused).
    QUrl currentlyPlayingURL() const { return m_currentlyPlayingURL; }
    double currentlyPlayingStartTime() const { return m_currentlyPlayingStartTime; }
    std::optional<double> currentlyPlayingEndTime() const { return m_currentlyPlayingEndTime; }
    // Seconds within the file, or on the timeline of a saved segue.
    double currentPlaybackTime() const { return m_currentPlaybackTime; }
    std::optional<PausedPreview> pausedPreview() const { return m_pausedPreview; }
    std::optional<QString> activeOutputDeviceUID() const { return m_activeOutputDeviceUID; }
    float outputVolume() const;
    // Why the preview reaches no output device (its output's own reason); none while one takes it.
    std::optional<QString> outputDeviceProblem() const;

    AudioGraph& graph() { return *m_graph; }
    AudioOutput* output() const { return m_output.get(); }
    // The device list used for routing; null when the previewer plays on no device.
    AudioDevices* deviceList() const { return m_devices.get(); }

signals:
    void currentlyPlayingURLChanged();
    void currentPlaybackTimeChanged();
    // isPlaying() changed: a preview started or ended (a saved-segue preview too).
    void isPlayingChanged();

private:
    struct SavedSegueNode {
        SavedSeguePreviewClip clip;
        PlayerNode* node = nullptr;
    };
    // What a file offers a segment: its rate and length in frames, or why it cannot be read.
    struct OpenedFile {
        int sampleRate = 0;
        std::int64_t frames = 0;
        QString error;
    };
    struct FrameSpan {
        std::int64_t startFrame = 0;
        std::int64_t endFrame = 0;
        std::int64_t count() const { return endFrame - startFrame; }
    };

    void applySettings();
    void applyPreviewVolume(float percent);
    std::optional<std::uint32_t> findOutputDeviceID(const QString& uniqueId) const;
    bool routeOutput(const QString& uniqueId, QString& error);
    bool engineRunning(QString& error);
    void routeToPreviewDeviceIfUnrouted();
    void followDefaultOutput();

    // Emits isPlayingChanged when isPlaying() reads differently from the last time it was told.
    void updateIsPlaying();
    void setCurrentlyPlayingURL(const QUrl& url);
    void setCurrentPlaybackTime(double seconds);
    void failPlayback(const QString& error);
    void finishPlayback(const QUrl& url, const QUuid& token);
    void endSinglePreview();
    void clearSinglePreview();
    void takeAndCallCompletion();
    void startPlaybackTicker(const QUrl& url);
    void cancelPlaybackTicker();

    void scheduleSavedSegueClip(const SavedSeguePreviewClip& clip, double start, std::int64_t anchor);
    void startSavedSeguePreviewTicker();
    void tickSavedSeguePreview();
    void stopSavedSeguePreview();
    bool savedSeguePreviewRunning() const { return !m_savedSeguePreviewNodes.isEmpty(); }

    static OpenedFile openFile(const QUrl& url);
    static FrameSpan framesOf(const OpenedFile& file, double start, std::optional<double> end);
    static void printLine(const QString& line);

    const Options m_options;
    std::unique_ptr<AudioGraph> m_graph;
    std::unique_ptr<AudioOutput> m_output;
    DeviceAudioOutput* m_deviceOutput = nullptr;
    std::unique_ptr<AudioDevices> m_devices;
    PlayerNode* m_playerNode = nullptr;
    MixerNode* m_mixerNode = nullptr;

    QUrl m_currentlyPlayingURL;
    double m_currentlyPlayingStartTime = 0;
    std::optional<double> m_currentlyPlayingEndTime;
    std::optional<QString> m_activeOutputDeviceUID;
    // The missing device already reported, so that a preview retried on it does not say it again.
    QString m_reportedMissingDeviceUID;
    TimerId m_playbackTicker = kNoTimer;
    double m_currentPlaybackTime = 0;
    bool m_toldPlaying = false;
    // Clock::monotonicSeconds() when the current segment started.
    std::optional<double> m_playbackStartedAt;
    std::optional<PausedPreview> m_pausedPreview;
    Completion m_activeCompletion;
    std::optional<QUuid> m_sequenceToken;

    QList<SavedSeguePreviewClip> m_savedSeguePreviewClips;
    QList<SavedSegueNode> m_savedSeguePreviewNodes;
    double m_savedSeguePreviewDuration = 0;
    std::optional<double> m_savedSeguePreviewStartedAt;
    double m_savedSeguePreviewStartTime = 0;
    TimerId m_savedSeguePreviewTicker = kNoTimer;

    QPointer<AudioSettings> m_settings;
    std::uint64_t m_settingsObserver = 0;
};

} // namespace kestovane
