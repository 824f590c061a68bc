// Items that cannot be played fail with the operator's text and sound nothing; a damaged file
// plays what it holds and then ends, so what comes after it still follows.

#include "AudioTestSupport.h"
#include "PlaybackRig.h"

#include "platform/audio/MediaPlayer.h"

#include <QFile>
#include <QUrl>

#include <cmath>
#include <functional>

namespace kestovane::test {
namespace {

class PlayerFailure : public PlaybackRig {};

TEST_F(PlayerFailure, unplayableItemFailsWithItsTextAndSoundsNothing)
{
    // load gets the path built from fileName, and fileName must also turn up in the player's error
    // text.
    struct Case {
        const char* name;
        QString fileName;
        std::function<void(MediaPlayer&, const QString&)> load;
    };
    const auto loadPath = [](MediaPlayer& player, const QString& path) { player.replaceCurrentItem(path); };
    const Case cases[] = {
        {"missing file", "missing.mp3", loadPath},
        {"random bytes", "noise.mp3", [&](MediaPlayer& player, const QString& path) {
             // ASSERT_TRUE returns from this lambda only, so the case's later checks still run if
             // the write fails.
             ASSERT_TRUE(writeBytes(path, randomBytes(200000, 7)));
             player.replaceCurrentItem(path);
         }},
        {"empty file", "empty.wav", [&](MediaPlayer& player, const QString& path) {
             ASSERT_TRUE(writeBytes(path, {}));
             player.replaceCurrentItem(path);
         }},
        {"web address", "stream.mp3", [](MediaPlayer& player, const QString&) {
             // The path is ignored here; fileName matches the last part of the address, so the
             // same error text check holds.
             player.replaceCurrentItem(QUrl("https://example.com/stream.mp3"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is shared by the cases, so its recording is emptied for firstSound() to speak
        // of this case alone.
        output.clearRecording();
        MediaPlayer player;
        player.setOutput(&graph);
        int ends = 0;
        std::vector<MediaPlayer::Status> statuses;
        QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { ++ends; });
        QObject::connect(&player, &MediaPlayer::statusChanged, [&](MediaPlayer::Status s) { statuses.push_back(s); });
        // Empty until the handler runs, which tells a seek that was never answered from one
        // answered with false.
        std::optional<bool> seekFinished;

        c.load(player, home.file(c.fileName));
        player.play();
        // Asked for before the clock moves, so a seek on an item that turns out unplayable must
        // still be answered, with false.
        player.seek(0.1, [&](bool finished) { seekFinished = finished; });
        clock.advance(0.5);

        EXPECT_EQ(player.status(), MediaPlayer::Status::failed);
        EXPECT_EQ(statuses.back(), MediaPlayer::Status::failed);
        EXPECT_TRUE(player.errorText().contains(c.fileName)) << player.errorText().toStdString();
        EXPECT_EQ(firstSound(), -1) << "nothing but silence";
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(seekFinished, std::optional<bool>(false));
        // NaN compares unequal even to itself, hence isnan instead of an equality check.
        EXPECT_TRUE(std::isnan(player.duration()));
    }
}

TEST_F(PlayerFailure, damagedFilePlaysWhatItHoldsThenEnds)
{
    const QString path = write("cut.mp3", AudioFileFormat::mp3, {{sineExpression(1000, 0.5)}, 4.0, 48000});
    QFile file(path);
    // Half of a 4 second file leaves about 2 seconds of sound, the position expected below.
    ASSERT_TRUE(file.resize(file.size() / 2));
    MediaPlayer player;
    player.setOutput(&graph);
    int ends = 0;
    QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { ++ends; });
    player.replaceCurrentItem(path);
    player.play();
    // Longer than the uncut 4 seconds, so the end is due whether the player goes by the sound it
    // finds or by the full length.
    clock.advance(5.0);

    // Damage differs from failure: the status stays readyToPlay and the end is signalled once, yet
    // the error text still names the file.
    EXPECT_EQ(player.status(), MediaPlayer::Status::readyToPlay);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(player.currentTime(), 2.0, 0.1);
    EXPECT_TRUE(player.errorText().contains("cut.mp3")) << player.errorText().toStdString();
    EXPECT_EQ(player.rate(), 0.0);
}

} // namespace
} // namespace kestovane::test
