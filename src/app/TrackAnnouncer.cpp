/*
 * Turns playout state into spoken sentences. A notification or the engine's index signal leads to
 * a method that picks rows from the engine's list, builds one sentence from their names and hands
 * it to speakAnnouncement. That reads the rate preference, converts it in two steps and passes
 * sentence and rate to the Speaker. The two on/off preferences are tested where the triggers
 * arrive, so a direct call to announceUpcomingTrack or announceTrackChange speaks whatever they
 * say.
 */
#include "app/TrackAnnouncer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"

#include <QTextToSpeech>

#include <algorithm>
#include <cstdio>

namespace kestovane {
namespace {

// The engine is made at the first sentence, not with the studio: loading the speech plugin and
// reaching its server takes the main thread a while, and most sessions never speak.
class SystemSpeaker final : public Speaker {
public:
    void speak(const QString& sentence, double qtRate) override
    {
        QTextToSpeech* speech = engine();
        if (!speech) {
            return;
        }
        speech->stop();
        speech->setRate(qtRate);
        speech->say(sentence);
    }

private:
    QTextToSpeech* engine()
    {
        if (!m_looked) {
            // Set before the search, so a machine without engines is searched once and prints its
            // line once; later calls return null and speak() does nothing.
            m_looked = true;
            if (QTextToSpeech::availableEngines().isEmpty()) {
                std::puts("TrackAnnouncer: no speech engine is available; announcements stay silent.");
            } else {
                m_speech = std::make_unique<QTextToSpeech>();
            }
        }
        return m_speech.get();
    }

    bool m_looked = false;
    std::unique_ptr<QTextToSpeech> m_speech;
};

QString spokenName(const PlayoutItem& item)
{
    // A missing artist and an empty one are treated alike, so the sentence never ends in a bare
    // "by".
    if (item.artist && !item.artist->isEmpty()) {
        return item.title + QStringLiteral(" by ") + *item.artist;
    }
    return item.title;
}

} // namespace

std::unique_ptr<Speaker> makeSystemSpeaker()
{
    return std::make_unique<SystemSpeaker>();
}

float announcementRate(double wordsPerMinute)
{
    // The second clamp is the tighter one: 120 gives 0.333 and is raised to 0.35, 400 gives 1.11
    // and is cut to 0.62. Preferences above about 223 therefore all sound the same.
    const float wanted = std::clamp(float(wordsPerMinute), 120.0f, 400.0f);
    return float(std::clamp(double(wanted) / 360.0, 0.35, 0.62));
}

double qtSpeechRate(float rate)
{
    // Maps 0.5 to 0; the range 0.35 to 0.62 becomes -0.3 to 0.24, well inside Qt's limits.
    return (double(rate) - 0.5) * 2;
}

TrackAnnouncer::TrackAnnouncer(PlayoutEngine& engine, std::unique_ptr<Speaker> speaker, QObject* parent)
    : QObject(parent)
    , m_engine(&engine)
    , m_speaker(std::move(speaker))
{
    NotificationCenter::defaultCenter().observe(NotificationName::announceUpcomingTrackRequested, this, [this](const Notification&) {
        if (UserDefaults::standard().boolForKey(QStringLiteral("accessibilityReadUpcomingTrackEnabled"))) {
            announceUpcomingTrack();
        }
    });
    connect(&engine, &PlayoutEngine::currentIndexChanged, this, &TrackAnnouncer::handleCurrentIndexChange);
}

TrackAnnouncer::~TrackAnnouncer() = default;

void TrackAnnouncer::announceUpcomingTrack()
{
    if (!m_engine) {
        return;
    }
    const QList<PlayoutItem>& items = m_engine->items();
    std::optional<PlayoutItem> upcoming;
    // With a row on air only the row right after it counts: on the last row the answer is "No
    // upcoming track queued." The search for the first queued row is for when there is no current
    // index.
    if (const auto current = m_engine->currentIndex()) {
        if (*current + 1 < items.size()) {
            upcoming = items[*current + 1];
        }
    } else {
        const auto queued = std::find_if(items.begin(), items.end(),
            [](const PlayoutItem& item) { return item.status == PlayoutItem::PlayoutStatus::queued; });
        if (queued != items.end()) {
            upcoming = *queued;
        }
    }
    speakAnnouncement(upcoming ? QStringLiteral("Up next: ") + spokenName(*upcoming) : QStringLiteral("No upcoming track queued."));
}

void TrackAnnouncer::handleCurrentIndexChange()
{
    if (!m_engine || !UserDefaults::standard().boolForKey(QStringLiteral("accessibilityAutoAnnounceTrackChange"))) {
        return;
    }
    const auto index = m_engine->currentIndex();
    const QList<PlayoutItem>& items = m_engine->items();
    // The index is used directly below, so an absent or out-of-range one ends here without speech.
    if (!index || *index < 0 || *index >= items.size()) {
        return;
    }
    std::optional<PlayoutItem> next;
    if (*index + 1 < items.size()) {
        next = items[*index + 1];
    }
    announceTrackChange(items[*index], next);
}

void TrackAnnouncer::announceTrackChange(const PlayoutItem& current, const std::optional<PlayoutItem>& next)
{
    QString sentence = QStringLiteral("Now playing: ") + spokenName(current);
    if (next) {
        sentence += QStringLiteral(". Up next: ") + spokenName(*next);
    }
    speakAnnouncement(sentence);
}

void TrackAnnouncer::speakAnnouncement(const QString& text)
{
    // Read for each sentence, so a changed preference applies from the next one. The default 215
    // becomes 0.597, then about 0.19 for Qt.
    const double wordsPerMinute = UserDefaults::standard().exactNumber(QStringLiteral("accessibilityVoiceRateWPM")).value_or(215);
    m_speaker->speak(text, qtSpeechRate(announcementRate(wordsPerMinute)));
}

} // namespace kestovane
