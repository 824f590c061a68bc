#pragma once

#include "PlayoutTestItems.h"
#include "ProgramOutputFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutMetadataSink.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/engine/ProgramOutput.h"

#include <QStringList>

#include <cmath>
#include <memory>

namespace kestovane::test {

// Writes down what the engine tells its sinks, one line per call.
class RecordingSinks : public PlayoutMetadataSink, public PlayoutRecordingControlSink {
public:
    void sendNowPlayingMetadata(const PlayoutItem& item) override { events.append("send " + item.title); }
    void clearNowPlayingMetadata() override { events.append(QStringLiteral("clear")); }
    void didStartItem(PlayoutEngine&, const PlayoutItem& item, const QString& label, double seconds) override
    {
        events.append(QStringLiteral("start %1 on %2 at %3").arg(item.title, label).arg(seconds, 0, 'f', 2));
    }
    void didSeek(PlayoutEngine&, const QString& letter, double seconds) override
    {
        events.append(QStringLiteral("seek %1 to %2").arg(letter).arg(seconds, 0, 'f', 2));
    }
    void didStopPlayback(PlayoutEngine&) override { events.append(QStringLiteral("stopped")); }

    QStringList events;
};

// An engine that plays generated files on the offline output at full volume, with sinks that
// record what they are told and a log of the missing-media notifications.
class PlaybackFixture : public ProgramOutputFixture {
protected:
    using Deck = PlayoutEngine::Deck;
    using Status = PlayoutItem::PlayoutStatus;

    PlaybackFixture()
    {
        settings.setMainVolume(100);
        engine.programOutput().setAudioSettings(&settings);
        engine.setMetadataSink(sinks);
        engine.setRecordingControlSink(sinks);
        NotificationCenter::defaultCenter().observe(NotificationName::missingMediaItemDetected, &receiver,
            [this](const Notification& note) {
                missing.append(note.userInfo().value(QStringLiteral("title")).toString() + " "
                    + note.userInfo().value(QStringLiteral("path")).toString());
            });
    }

    // A song of `seconds` whole seconds whose samples all hold `level`.
    PlayoutItem song(const QString& title, float level, int seconds = 1)
    {
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(constantFile(title + ".wav", level, seconds));
        item.duration = QStringLiteral("0:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        return item;
    }

    void setRemovePlayed(bool on) { UserDefaults::standard().setBool(QStringLiteral("ruleAutoRemovePlayed"), on); }

    // The left channel heard `secondsAgo` before the clock's present moment.
    float heardSecondsAgo(double secondsAgo) const
    {
        const std::int64_t frame = heardFrames() - std::llround(secondsAgo * kRate) - 1;
        return frame >= 0 ? heardLeft(frame) : 0.0f;
    }
    // Plays on until the clock stands `seconds` later and gives what was heard just before.
    float playFor(double seconds)
    {
        renderFor(seconds);
        return heardSecondsAgo(0.01);
    }

    QStringList statuses() const
    {
        QStringList out;
        for (const PlayoutItem& item : engine.items()) {
            out.append(item.title + "=" + playoutStatusText(item.status));
        }
        return out;
    }

    std::shared_ptr<RecordingSinks> sinks = std::make_shared<RecordingSinks>();
    QObject receiver;
    QStringList missing;
};

} // namespace kestovane::test
