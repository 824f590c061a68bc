#pragma once

#include "platform/foundation/Clock.h"
#include "studio/HotspotSlot.h"
#include "studio/HotspotSlotStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace kestovane {

class AudioGraph;
class AudioOutput;
class HotspotPadVoice;
class MediaPlayer;
class UserDefaults;
struct PlayoutDragPayload;

// Progress of each sounding pad through its clip, 0 to 1, by pad id.
using HotspotProgressMap = QHash<QUuid, double>;

// The hotspot wall: the pads (stored at every change), the wall's two preferences, and the
// playback of every pad.
//
// Sound. The wall has an audio graph and an output of its own on the sound server's default
// device (stream "Hotspots", with the cue output's short buffers), so pads play over the log but
// never through the program chain: no program gain, ducking, tap, stream or recording hears
// them. Every pad with audio keeps a player loaded and waiting at its start point
// (HotspotPadVoice), so a press sounds at once; the right trim is the player's end time, so a
// pad ends on the frame.
//
// Time. The progress tick (every 0.05 s) and the fade-out steps (every 1/30 s, timed by the
// clock's monotonic seconds, not by the number of steps) run on the Clock. Volume changes reach
// the audio thread through the player's smoothed gain.
//
// Main thread only.
class HotspotManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(double padScale READ padScale WRITE setPadScale NOTIFY padScaleChanged)
    // The pad list (the record's "slots"; that word is a keyword of Qt's).
    Q_PROPERTY(QList<kestovane::HotspotSlot> padSlots READ padSlots WRITE setPadSlots NOTIFY padSlotsChanged)
    Q_PROPERTY(QSet<QUuid> playingSlotIDs READ playingSlotIDs NOTIFY playingSlotIDsChanged)
    Q_PROPERTY(kestovane::HotspotProgressMap playbackProgress READ playbackProgress NOTIFY playbackProgressChanged)
public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>(AudioGraph&)>;

    struct Options {
        // Plays the wall's graph somewhere other than the default device (tests render offline).
        OutputFactory makeOutput;
        // Sound server of the device output; empty: the environment's.
        QString serverAddress;
        double reconnectSeconds = 3.0;
        // The standard store when null.
        UserDefaults* defaults = nullptr;
    };

    static constexpr int kMinimumSlotCount = 1;
    static constexpr int kMaximumSlotCount = 12;
    static constexpr int kDefaultSlotCount = 6;
    static constexpr double kProgressInterval = 0.05;
    static constexpr double kFadeStepInterval = 1.0 / 30.0;
    static constexpr double kShortestFade = 0.1;

    // Loads the preferences and the pads; a wall without pads gets six default ones, saved at once.
    explicit HotspotManager(QObject* parent = nullptr);
    explicit HotspotManager(Options options, QObject* parent = nullptr);
    ~HotspotManager() override;

    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool enabled);
    double padScale() const { return m_padScale; }
    // Stored as given, without a range check.
    void setPadScale(double scale);
    const QList<HotspotSlot>& padSlots() const { return m_slots; }
    void setPadSlots(const QList<HotspotSlot>& pads);
    const QSet<QUuid>& playingSlotIDs() const { return m_playingSlotIDs; }
    const HotspotProgressMap& playbackProgress() const { return m_playbackProgress; }
    double progressOf(const QUuid& id) const { return m_playbackProgress.value(id, 0.0); }
    bool isPlaying(const QUuid& id) const { return m_playingSlotIDs.contains(id); }
    // The pads the wall shows: the first ones, up to its largest size. A stored list may hold
    // more until setSlotCount trims it; those are kept and saved, but get no player and no view.
    qsizetype shownSlotCount() const { return std::min<qsizetype>(m_slots.size(), kMaximumSlotCount); }

    // Starts the pad's clip from its start point; expects the pad to be stopped (a press stops it
    // first). A pad without audio, an empty clip or an unreadable file stays stopped; the last
    // prints "Hotspots: Playback failed for <url>: <error>".
    void play(const HotspotSlot& slot);
    // Stops the pad and clears its playback state (whether or not it sounds).
    void stop(const QUuid& id);
    // Fades a sounding pad to silence over its fadeOutSeconds (at least 0.1 s), then stops it; a
    // second request fades on from the level reached. A pad that is not sounding is stopped.
    void fadeOut(const HotspotSlot& slot);
    // Puts a dropped library item on the pad and stops the pad. The default title of the pad's
    // position gives way to the item's title; a custom title stays.
    void assign(const PlayoutDragPayload& payload, const QUuid& id);
    // Replaces the pad with the same id; a sounding pad takes the new volume at once and keeps the
    // trims and end fade it was started with.
    void updateSlot(const HotspotSlot& slot);
    // Stops the pad and removes its audio, item tags and trims.
    void clearSlot(const QUuid& id);
    // Whether a lower count may take pads that hold audio with it.
    enum class PadsWithAudio { keep, remove };
    // Makes the wall hold `count` pads, limited to 1...12: default pads are added at the end, or
    // the pads beyond the count are stopped and removed. A count that would remove pads holding
    // audio changes nothing unless the caller passes the operator's yes (`PadsWithAudio::remove`):
    // a typed number must not cost a clip. Says whether the wall now holds the count.
    bool setSlotCount(int count, PadsWithAudio padsWithAudio = PadsWithAudio::keep);
    // How many pads beyond `count` (limited to 1...12) hold audio: what lowering the count to it
    // would remove.
    int padsWithAudioBeyond(int count) const;
    // Stops every pad; the pad editor's audition listens for allStopped and stops too.
    void stopAll();

    // The store's operations, for the settings window and tests.
    QList<HotspotSlot> loadSlots() const { return m_store.loadSlots(); }
    void saveSlots() const { m_store.saveSlots(m_slots); }
    static QList<HotspotSlot> makeDefaultSlots(int count) { return HotspotSlotStore::makeDefaultSlots(count); }

    AudioGraph& graph() { return *m_graph; }
    AudioOutput* output() const { return m_output.get(); }
    // The player of a pad with audio; null for an empty pad.
    MediaPlayer* playerOf(const QUuid& id) const;

signals:
    void isEnabledChanged(bool enabled);
    void padScaleChanged(double scale);
    void padSlotsChanged();
    void playingSlotIDsChanged();
    void playbackProgressChanged();
    void allStopped();

private:
    // What a sounding pad was started with.
    struct Playback {
        HotspotSlot slot;
        double start = 0;
        double end = 0;
        float baseVolume = 1.0f;
        TimerId progressTimer = kNoTimer;
        TimerId fadeTimer = kNoTimer;
    };

    std::unique_ptr<AudioOutput> makeDeviceOutput(const Options& options);
    qsizetype indexOf(const QUuid& id) const;
    void replaceSlots(QList<HotspotSlot> pads);
    void syncVoices();
    HotspotPadVoice& voiceFor(const HotspotSlot& slot);
    void printPlaybackFailure(const QUrl& url, const QString& error) const;
    void setProgress(const QUuid& id, double progress);
    void updatePlaybackProgress(const QUuid& id);
    void applyEndFade(const QUuid& id, const Playback& playback, double time);
    void stepFadeOut(const QUuid& id, double startGain, double startTime, double duration);
    void onPlayerFinished(const QUuid& id, const MediaPlayer* player);
    void onVoiceFailed(const QUuid& id, const QString& error);

    HotspotSlotStore m_store;
    bool m_isEnabled = true;
    double m_padScale = 1.0;
    QList<HotspotSlot> m_slots;
    QSet<QUuid> m_playingSlotIDs;
    HotspotProgressMap m_playbackProgress;

    std::unique_ptr<AudioGraph> m_graph;
    std::unique_ptr<AudioOutput> m_output;
    std::map<QUuid, std::unique_ptr<HotspotPadVoice>> m_voices; // every pad with audio
    std::map<QUuid, Playback> m_playbacks; // the sounding pads
};

} // namespace kestovane
