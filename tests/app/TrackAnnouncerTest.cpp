/*
 * Checks what is spoken about the log's items by giving the announcer a speaker that writes each
 * sentence and rate into a list. Sentences are triggered in three ways: by direct calls, by a
 * posted notification, and by moving the playout engine's current index. The last two speak only
 * while their preference is on, and the tests switch it on after the announcer exists. A separate
 * table test covers the conversion from words per minute to the speech rate and on to Qt's scale.
 */
#include "AppFixture.h"

#include "app/TrackAnnouncer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/PlayoutItem.h"

namespace kestovane::test {
namespace {

struct Spoken {
    QString sentence;
    double qtRate = 0;
};

// The announcer takes ownership of its speaker, so the sentences go to a list outside it that the
// test can still read and clear.
class FakeSpeaker : public Speaker {
public:
    explicit FakeSpeaker(QList<Spoken>& spoken) : m_spoken(spoken) {}
    void speak(const QString& sentence, double qtRate) override { m_spoken.append({sentence, qtRate}); }

private:
    QList<Spoken>& m_spoken;
};

PlayoutItem row(const QString& title, std::optional<QString> artist, PlayoutItem::PlayoutStatus status = PlayoutItem::PlayoutStatus::queued)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile(QStringLiteral("/music/") + title + QStringLiteral(".mp3"));
    item.title = title;
    item.artist = artist;
    item.status = status;
    return item;
}

class TrackAnnouncerTest : public AppTest {
protected:
    QStringList sentences() const
    {
        QStringList list;
        for (const Spoken& s : spoken) {
            list.append(s.sentence);
        }
        return list;
    }

    // Declared before the announcer, whose speaker refers to it, and therefore destroyed after it.
    // The app and its engine must precede the announcer for the same reason.
    QList<Spoken> spoken;
    std::unique_ptr<KestovaneApp> app = makeApp();
    PlayoutEngine& engine = app->playoutEngine();
    TrackAnnouncer announcer{engine, std::make_unique<FakeSpeaker>(spoken)};
};

TEST_F(TrackAnnouncerTest, TheUpcomingItem)
{
    using Status = PlayoutItem::PlayoutStatus;
    announcer.announceUpcomingTrack();
    // The played row comes first in the log but is passed over, so the upcoming item is the queued
    // one.
    engine.appendItems({row("Gone", "A", Status::played), row("Next", "")});
    announcer.announceUpcomingTrack();
    EXPECT_EQ(sentences(), (QStringList{"No upcoming track queued.", "Up next: Next"})) << "an empty artist is not spoken";

    spoken.clear();
    NotificationCenter::defaultCenter().post(NotificationName::announceUpcomingTrackRequested);
    EXPECT_TRUE(spoken.isEmpty()) << "the request does nothing while the preference is off";
    UserDefaults::standard().setBool(QStringLiteral("accessibilityReadUpcomingTrackEnabled"), true);
    NotificationCenter::defaultCenter().post(NotificationName::announceUpcomingTrackRequested);
    EXPECT_EQ(sentences(), QStringList{"Up next: Next"});
}

TEST_F(TrackAnnouncerTest, TrackChangesAreAnnouncedOnlyOnceTurnedOnAndOnTheNextChange)
{
    announcer.announceTrackChange(row("Song", "Band"), row("Other", "Singer"));
    // A missing artist drops the "by" part, and a missing next item drops the whole "Up next"
    // sentence.
    announcer.announceTrackChange(row("Last", std::nullopt), std::nullopt);
    EXPECT_EQ(sentences(), (QStringList{"Now playing: Song by Band. Up next: Other by Singer", "Now playing: Last"}));

    spoken.clear();
    engine.appendItems({row("One", "Band"), row("Two", std::nullopt)});
    engine.setCurrentIndex(0);
    EXPECT_TRUE(spoken.isEmpty()) << "off by default";
    UserDefaults::standard().setBool(QStringLiteral("accessibilityAutoAnnounceTrackChange"), true);
    EXPECT_TRUE(spoken.isEmpty()) << "turning it on speaks nothing by itself";
    // Row 1 is the last one, so nothing follows it. Going back to row 0 makes Two the next item
    // again.
    engine.setCurrentIndex(1);
    engine.setCurrentIndex(0);
    EXPECT_EQ(sentences(), (QStringList{"Now playing: Two", "Now playing: One by Band. Up next: Two"}));
    EXPECT_NEAR(spoken.first().qtRate, 0.1944, 2e-4) << "the default 215 words per minute";
}

TEST(SpeechRateTest, WordsPerMinuteBecomeAClampedRateAndQtsScale)
{
    struct Case {
        double wordsPerMinute;
        float rate;
        double qtRate;
    };
    // The rate is words per minute / 360, held between 0.35 and 0.62, and Qt's value is (rate -
    // 0.5) * 2. For 215 that gives 0.5972 and then 0.1944. 120 would give 0.3333 and is raised to
    // 0.35, while 223.2 lands exactly on the upper bound.
    const Case cases[] = {
        {0, 0.35f, -0.3},
        {120, 0.35f, -0.3},
        {180, 0.5f, 0.0},
        {215, 0.5972f, 0.1944},
        {223.2, 0.62f, 0.24},
        {1000, 0.62f, 0.24},
        {-5, 0.35f, -0.3},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(announcementRate(c.wordsPerMinute), c.rate, 1e-4) << c.wordsPerMinute;
        // The second step doubles the rate and any error in it, hence twice the tolerance.
        EXPECT_NEAR(qtSpeechRate(announcementRate(c.wordsPerMinute)), c.qtRate, 2e-4) << c.wordsPerMinute;
    }
}

} // namespace
} // namespace kestovane::test
