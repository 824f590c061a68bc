#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace kestovane {

class PlayoutEngine;
struct PlayoutItem;

// Speaks one sentence at a time; a new sentence cuts off the one being spoken.
class Speaker {
public:
    virtual ~Speaker() = default;
    // `qtRate` on Qt's scale, -1 (slowest) to 1 (fastest), 0 the platform's normal rate.
    virtual void speak(const QString& sentence, double qtRate) = 0;
};

// The system's speech engine (Qt TextToSpeech), made at the first sentence. Without any engine, as
// on a headless machine, it stays silent after one diagnostic line.
std::unique_ptr<Speaker> makeSystemSpeaker();

// The speaking rate for a words-per-minute preference: 120...400 words per minute over 360,
// kept within 0.35...0.62 (0.5 is the normal rate).
float announcementRate(double wordsPerMinute);
// The same rate on Qt's scale.
double qtSpeechRate(float rate);

// Spoken announcements for operators who cannot watch the screen: "Up next: ..." on request (while
// "accessibilityReadUpcomingTrackEnabled" is on) and "Now playing: ..." whenever the row on air
// changes (while "accessibilityAutoAnnounceTrackChange" is on). Main thread only.
class TrackAnnouncer : public QObject {
    Q_OBJECT
public:
    TrackAnnouncer(PlayoutEngine& engine, std::unique_ptr<Speaker> speaker, QObject* parent = nullptr);
    ~TrackAnnouncer() override;

    void announceUpcomingTrack();
    void announceTrackChange(const PlayoutItem& current, const std::optional<PlayoutItem>& next);

private:
    void handleCurrentIndexChange();
    void speakAnnouncement(const QString& text);

    QPointer<PlayoutEngine> m_engine;
    std::unique_ptr<Speaker> m_speaker;
};

} // namespace kestovane
