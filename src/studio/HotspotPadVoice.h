#pragma once

#include "studio/HotspotSlot.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kestovane {

class AudioGraph;
class MediaPlayer;

// The player of one pad with audio, kept loaded and waiting at the pad's start point, so that a
// press sounds at once: the file is opened, positioned and decoded ahead long before the press.
//
// Main thread only.
class HotspotPadVoice : public QObject {
    Q_OBJECT
public:
    // The part of the file a press plays, in seconds of the file.
    struct Clip {
        double duration = 0;
        double start = 0;
        double end = 0;
        bool playsToFileEnd = true;
    };

    explicit HotspotPadVoice(AudioGraph& graph, QObject* parent = nullptr);
    ~HotspotPadVoice() override;

    MediaPlayer& player() { return *m_player; }
    const QUrl& url() const { return m_url; }

    // Loads the pad's file when it is not the one loaded, then waits at the pad's start point
    // with audio decoded ahead (once the file is open). Does nothing while the player sounds.
    void prime(const HotspotSlot& slot);

    // The start and end points for `slot`: none when the clip is empty after its trims or the
    // file has no usable length. Fails (none, with `error` set) when the file cannot be read.
    std::optional<Clip> clipFor(const HotspotSlot& slot, QString* error);
    // Positions the player at the clip's start (unless it already waits there) and plays it.
    void play(const Clip& clip, float gain);
    // Ramps a sounding pad to silence over kStopDeclickSeconds on the audio thread, then pauses it.
    void stop();
    static constexpr double kStopDeclickSeconds = 0.01;

    static Clip clipOf(const HotspotSlot& slot, double duration);

signals:
    // The file turned out unreadable while the pad sounded or waited (the player's text).
    void failed(const QString& error);

private:
    void onStatusChanged();
    void seekToStart(double start);

    std::unique_ptr<MediaPlayer> m_player;
    QUrl m_url;
    std::optional<HotspotSlot> m_pendingPrime; // primed once the file is open
    std::optional<HotspotSlot> m_primeAfterFade; // primed once the stop has faded out
    std::optional<double> m_waitingAt; // the start the player waits at, untouched since
};

} // namespace kestovane
