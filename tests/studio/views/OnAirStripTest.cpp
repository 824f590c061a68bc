/*
 * Checks the strip that shows what is on air: which face it wears, when its clocks move, which
 * form its waveform area takes and which seeks a drag sends. The tests work on one engine in two
 * ways. Some write its state by hand through setLog, so positions are exact and no audio has to
 * run; others append items, call play and render in small steps, so that clocks and seeks meet a
 * moving engine. An analysis must be in the cache before the strip looks it up, because after a
 * miss the strip stays with the skeleton.
 */
#include "OnAirStripTestSupport.h"

#include "platform/views/NamedColor.h"
#include "platform/views/NowPlayingArtworkView.h"
#include "studio/views/PlaybackSkeletonMeter.h"
#include "studio/views/SeekableWaveformView.h"
#include "studio/views/StripProgressBar.h"
#include "studio/views/StripSkeletonForm.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>

#include <limits>

namespace kestovane::test {
namespace {

using Status = PlayoutItem::PlayoutStatus;
using Form = OnAirStrip::WaveformForm;

// Adds to the fixture a way to stage a log without playing it. A test that needs real movement
// appends items and calls play instead.
class OnAirStripTest : public OnAirStripFixture {
protected:
    // Puts the log in place with the current index, as the engine holds it while an item plays.
    void setLog(const QList<PlayoutItem>& items, std::optional<int> current, double position = 0, double duration = 0)
    {
        // The list goes in before the index, so that the index names a row of the new list and not
        // of the one a previous case left.
        engine.setItems(items);
        engine.setCurrentIndex(current);
        engine.setCurrentPlaybackDuration(duration);
        engine.setCurrentPlaybackTime(position);
    }

    // Works on a copy, so the caller's row keeps its own status. The id is copied too: the staged
    // row is still the same item, which the late-answer test relies on when it compares ids.
    static PlayoutItem withStatus(PlayoutItem item, Status status)
    {
        item.status = status;
        return item;
    }
};

// Needs no fixture, as formatClock is static. Fractions are cut, not rounded: 3599.9 stays 59:59
// and does not tip over into the hour form. Hours carry no leading zero, and 43389 is 12 x 3600 +
// 3 x 60 + 9. Negative, infinite and NaN input reads as zero.
TEST(OnAirStripClockTest, FormatsMinutesBelowAnHourAndHoursFromThere)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {-5, "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {7.9, "00:07"},
        {3599.9, "59:59"},
        {3600, "1:00:00"},
        {43389, "12:03:09"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnAirStrip::formatClock(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

// A current index alone does not give the playing face: the item it names must also have the
// status playing, as the first two cases show.
TEST_F(OnAirStripTest, FacesFollowThePlayingItemAndWhatComesNext)
{
    PlayoutItem plainSong = songRow(QStringLiteral("No Artist Song"));
    plainSong.albumName = QString();
    plainSong.duration = QString();
    PlayoutItem fullSong = songRow(QStringLiteral("Full Song"), QStringLiteral("The Band"));
    fullSong.albumName = QStringLiteral("The Album");
    fullSong.duration = QStringLiteral("3:07");
    PlayoutItem introSong = fullSong;
    // A copy keeps the id, so a fresh one makes this a row of its own and not fullSong with
    // another intro point.
    introSong.id = QUuid::createUuid();
    introSong.introPointSeconds = 10;
    const PlayoutItem cart = imagingRow(QStringLiteral("Station ID"));
    PlayoutItem voiceTake = imagingRow(QStringLiteral("Weather"));
    // The take starts as an imaging row, so the expected VOICE TRACK badge shows that this flag
    // wins over the row's own kind.
    voiceTake.isVoiceTrack = true;
    voiceTake.artist = QStringLiteral("Uncategorized");

    // The idle cases stop after the count. Their remaining fields are value-initialised and are
    // not read, because the loop moves on before it reaches them.
    struct Case {
        const char* name;
        QList<PlayoutItem> items;
        std::optional<int> current;
        double position;
        bool playingFace;
        QString count;
        QString artist;
        QString kind;
        QColor kindColor;
        bool album;
        bool durationChip;
        QString durationText;
        QString nextTitle;
        QString nextArtist;
        bool intro;
    };
    const QColor accent = namedColor(NamedColor::accent);
    const QColor orange = namedColor(NamedColor::orange);
    // A missing artist reads differently by place: "Unknown artist" for the song on air, nothing
    // for a song up next, "Imaging" for a cart in either. A song keeps its duration chip even when
    // the text is empty. In the last case 10 - 9.96 leaves 0.04 s, which no longer counts as a
    // running intro.
    const Case cases[] = {
        {"the current item is queued", {withStatus(fullSong, Status::queued), cart}, 0, 0, false, "2 items"},
        {"the current item was played", {withStatus(fullSong, Status::played), cart}, 0, 0, false, "2 items"},
        {"no current item", {fullSong, cart, plainSong}, std::nullopt, 0, false, "3 items"},
        {"an empty log", {}, std::nullopt, 0, false, "0 items"},
        {"a song without artist, album or duration text, an imaging cart next",
            {withStatus(plainSong, Status::playing), cart}, 0, 0, true, "2 items", "Unknown artist", "MUSIC", accent, false, true, "",
            "Station ID", "Imaging", false},
        {"a voice take: told as a voice track with its category", {withStatus(voiceTake, Status::playing)}, 0, 0, true, "1 items",
            "Uncategorized", "VOICE TRACK", namedColor(NamedColor::purple), false, false, "", "Nothing queued", "", false},
        {"an imaging cart without artist, nothing next", {withStatus(cart, Status::playing)}, 0, 0, true, "1 items", "Imaging",
            "IMAGING", orange, false, false, "", "Nothing queued", "", false},
        {"a song with all its details, a song without artist next", {withStatus(fullSong, Status::playing), plainSong}, 0, 0, true,
            "2 items", "The Band", "MUSIC", accent, true, true, "3:07", "No Artist Song", "", false},
        {"a song before its intro point", {withStatus(introSong, Status::playing), cart}, 0, 2, true, "2 items", "The Band", "MUSIC",
            accent, true, true, "3:07", "Station ID", "Imaging", true},
        {"a song past its intro point", {withStatus(introSong, Status::playing), cart}, 0, 9.96, true, "2 items", "The Band", "MUSIC",
            accent, true, true, "3:07", "Station ID", "Imaging", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLog(c.items, c.current, c.position, 200);
        showStrip();
        EXPECT_EQ(shown("playingFace"), c.playingFace);
        EXPECT_EQ(shown("idleFace"), !c.playingFace);
        EXPECT_EQ(text("itemCount"), c.count);
        if (!c.playingFace) {
            EXPECT_EQ(text("idleTitle"), "Nothing playing");
            continue;
        }
        EXPECT_EQ(text("title"), c.items[0].title);
        EXPECT_EQ(text("artist"), c.artist);
        EXPECT_EQ(text("kindBadge"), c.kind);
        EXPECT_EQ(part<StripCapsuleLabel>("kindBadge")->textColor(), c.kindColor);
        EXPECT_EQ(shown("albumChip"), c.album);
        EXPECT_EQ(shown("durationChip"), c.durationChip);
        EXPECT_EQ(text("durationChip"), c.durationText);
        EXPECT_EQ(text("nextTitle"), c.nextTitle);
        EXPECT_EQ(text("nextArtist"), c.nextArtist);
        EXPECT_EQ(shown("introBadge"), c.intro) << "the badge and the block go together";
        EXPECT_EQ(shown("introBlock"), c.intro);
        EXPECT_TRUE(shown("nextBlock")) << "\"Up next\" shows whether an intro runs or not";
        if (c.intro) {
            // The intro point at 10 s less the position at 2 s.
            EXPECT_EQ(text("introClock"), "00:08");
            // Intro, remaining, Up next: in that order, none on another, all inside the panel.
            const auto at = [&](const char* name) { return QRect(part<QWidget>(name)->mapTo(strip.get(), QPoint()), part<QWidget>(name)->size()); };
            // The parts may sit in different parents, so their corners are mapped to the strip
            // before they are compared. QRect::right() and bottom() name the last pixel inside, so
            // a strict "less than" means that no pixel is shared.
            const QRect panel = at("timePanel");
            const QRect intro = at("introClock");
            const QRect remaining = at("remainingClock");
            const QRect next = at("nextBlock");
            EXPECT_LT(intro.right(), remaining.left()) << "the intro before remaining";
            // Taking the lower of the two bottoms keeps the check right when the clocks differ in
            // height.
            EXPECT_LT(std::max(intro.bottom(), remaining.bottom()), next.top()) << "Up next below both";
            for (const QRect& inside : {intro, remaining, next}) {
                EXPECT_TRUE(panel.contains(inside));
            }
            // Lying inside the panel is not enough: a squeezed label would pass that and still cut
            // its digits, so the width is held against the size hint as well.
            EXPECT_GE(part<QLabel>("introClock")->width(), part<QLabel>("introClock")->sizeHint().width()) << "the clock whole";
            EXPECT_GE(part<QLabel>("remainingClock")->width(), part<QLabel>("remainingClock")->sizeHint().width());
        }
        EXPECT_TRUE(shown("livePill"));
    }
}

// Follows one 4 s song through its intro, a hidden strip, a position past the end and a stop.
TEST_F(OnAirStripTest, TheClocksMoveOnTheTickOnlyWhilePlayingAndRemainingStopsAtZero)
{
    setRemovePlayed(false);
    PlayoutItem first = song(QStringLiteral("Running"), 0.3f, 4);
    first.introPointSeconds = 1.5;
    engine.appendItems({first, song(QStringLiteral("Next"), 0.3f, 4)});
    showStrip();
    EXPECT_FALSE(strip->isRenderTickRunning()) << "nothing plays";
    engine.play();
    renderFor(0.2);
    settle();
    ASSERT_TRUE(shown("playingFace"));
    EXPECT_TRUE(strip->isRenderTickRunning());
    EXPECT_TRUE(shown("introBlock"));

    // Read after the first settle, so the load that belongs to the item's start is not charged to
    // the ticks.
    const int artworkLoads = part<NowPlayingArtworkView>("artwork")->loadCount();
    // With the 0.2 s before, about 1.55 s have been rendered, which the clock cuts to 00:01. The
    // 0.3 s further down bring it to about 1.85 s, clear of the intro point at 1.5.
    renderFor(1.35);
    EXPECT_EQ(part<NowPlayingArtworkView>("artwork")->loadCount(), artworkLoads) << "ticks load no artwork";
    EXPECT_EQ(text("elapsedClock"), OnAirStrip::formatClock(engine.currentPlaybackTime()));
    EXPECT_EQ(text("elapsedClock"), "00:01");
    EXPECT_EQ(text("durationClock"), "00:04");
    // Remaining counts down to the item's end time and not to its duration, so elapsed and
    // remaining need not add up to the duration clock.
    EXPECT_EQ(text("remainingClock"), OnAirStrip::formatClock(engine.currentItemEndTime() - engine.currentPlaybackTime()));
    renderFor(0.3);
    EXPECT_FALSE(shown("introBlock")) << "the intro point has passed";
    EXPECT_FALSE(shown("introBadge"));

    strip->hide();
    EXPECT_FALSE(strip->isRenderTickRunning()) << "the tick runs only while the strip is shown";
    strip->show();
    EXPECT_TRUE(strip->isRenderTickRunning());

    // Past the hand-over the remaining clock holds at zero; while stopped nothing moves.
    engine.setCurrentPlaybackTime(engine.currentItemEndTime() + 3);
    // The tick is called by hand, since rendering would move the position just set. The plain
    // difference here is minus 3 s.
    strip->renderTick();
    EXPECT_EQ(text("remainingClock"), "00:00");
    engine.setIsPlaying(false);
    EXPECT_FALSE(strip->isRenderTickRunning());
    // Read after the stop, so that a redraw caused by the stop itself does not count. The 0.5 s
    // set next would read 00:00, which makes a wrong update visible.
    const QString shownElapsed = text("elapsedClock");
    engine.setCurrentPlaybackTime(0.5);
    strip->renderTick();
    EXPECT_EQ(text("elapsedClock"), shownElapsed) << "a tick while stopped changes nothing";
}

// The setting decides first and the cache second. The bar case uses the cached song on purpose, so
// that only the setting can explain the missing waveform.
TEST_F(OnAirStripTest, TheWaveformAreaShowsTheCachedWaveformTheSkeletonOrTheBar)
{
    const PlayoutItem cachedSong = withStatus(song(QStringLiteral("Cached"), 0.3f, 2), Status::playing);
    const PlayoutItem uncachedSong = withStatus(song(QStringLiteral("Uncached"), 0.3f, 2), Status::playing);
    const AudioAnalysis analysis = analysisOf(900, 2);
    cache(cachedSong, analysis);
    struct Case {
        const char* name;
        PlayoutItem item;
        std::optional<bool> showWaveform;
        QString colorText;
        Form form;
        QColor color;
    };
    // The last colour text cannot be parsed and must fall back to the accent colour.
    const Case cases[] = {
        {"the setting off gives the bar", cachedSong, false, "#FF0000", Form::progressBar, QColor(255, 0, 0)},
        {"a cached analysis gives the waveform", cachedSong, std::nullopt, "#00FF00", Form::waveform, QColor(0, 255, 0)},
        {"an uncached file gives the skeleton", uncachedSong, true, "not a colour", Form::skeleton, namedColor(NamedColor::accent)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults& preferences = UserDefaults::standard();
        if (c.showWaveform) {
            preferences.setBool(QStringLiteral("appearanceShowWaveform"), *c.showWaveform);
        } else {
            // With the key absent the default applies. This case expects the waveform, so the area
            // shows it unless it has been switched off.
            preferences.removeObject(QStringLiteral("appearanceShowWaveform"));
        }
        preferences.setString(QStringLiteral("appearanceWaveformColorHex"), c.colorText);
        setLog({c.item}, 0, 0.5, 2);
        showStrip();
        EXPECT_EQ(strip->waveformForm(), c.form);
        EXPECT_EQ(strip->waveformColor(), c.color);
        // One preference colours the badge of a song and all three forms, including the two that
        // are hidden at the moment.
        EXPECT_EQ(part<StripCapsuleLabel>("kindBadge")->textColor(), c.color);
        EXPECT_EQ(part<StripProgressBar>("progressBar")->tint(), c.color);
        EXPECT_EQ(part<StripSkeletonForm>("skeleton")->meter()->accentColor(), c.color);
        EXPECT_EQ(part<SeekableWaveformView>("waveform")->accentColor(), c.color);
        EXPECT_EQ(text("seekHint"), "tap or drag to seek");
        const char* shownForm = c.form == Form::progressBar ? "progressBar" : c.form == Form::waveform ? "waveform" : "skeleton";
        EXPECT_TRUE(part(QString::fromLatin1(shownForm))->isVisible());
        if (c.form == Form::waveform) {
            EXPECT_EQ(part<SeekableWaveformView>("waveform")->waveform(), analysis.waveform);
        }
        if (c.form == Form::progressBar) {
            EXPECT_FALSE(strip->waveformAnalysis().has_value()) << "the load with the setting off holds nothing";
        }
    }

    // The miss is analysed 2 s later, in the background, for the next time the file plays.
    EXPECT_FALSE(cached(uncachedSong));
    clock.advance(1.9);
    processEvents();
    // 1.9 s of the 2 s delay have passed. The count of zero also shows that neither the cached
    // song nor the one with the setting off asked for an analysis.
    EXPECT_EQ(analyses->load(), 0);
    clock.advance(0.1);
    // Advancing the clock only starts the work. The result comes from the background, so the test
    // has to wait for it to reach the cache.
    ASSERT_TRUE(processEventsUntil([&] { return cached(uncachedSong); }));
    EXPECT_EQ(analyses->load(), 1);
    EXPECT_EQ(lastResolution->load(), 900);
    EXPECT_EQ(strip->waveformForm(), Form::skeleton) << "the strip does not take the warmed result";
}

TEST_F(OnAirStripTest, ALateAnswerForThePreviousItemNeverShows)
{
    const PlayoutItem first = withStatus(song(QStringLiteral("First"), 0.3f, 2), Status::playing);
    const PlayoutItem second = song(QStringLiteral("Second"), 0.3f, 2);
    // Only the first item is cached. If its answer were taken for the second, the strip would show
    // a waveform, so the skeleton at the end is real evidence.
    cache(first, analysisOf(900, 2));
    setLog({first, second}, 0, 0.5, 2);
    // Built by hand and not settled, because the test needs the moment when the lookup has begun
    // and no event has yet delivered its answer.
    strip = std::make_unique<OnAirStrip>(engine);
    strip->resize(1400, 200);
    strip->show();
    EXPECT_TRUE(strip->loadingWaveform()) << "the first item's lookup is under way";

    // The next item goes on air before the answer for the first arrives.
    engine.setItems({withStatus(first, Status::played), withStatus(second, Status::playing)});
    engine.setCurrentIndex(1);
    // Events run again only here, when the strip already belongs to the second item.
    settle();
    EXPECT_EQ(strip->waveformItemID(), second.id);
    EXPECT_FALSE(strip->waveformAnalysis().has_value());
    EXPECT_EQ(strip->waveformForm(), Form::skeleton);
}

TEST_F(OnAirStripTest, TheSkeletonSeeksAsWrittenAndAShortItemSendsNothing)
{
    setRemovePlayed(false);
    engine.appendItems({song(QStringLiteral("Long"), 0.3f, 6), song(QStringLiteral("Next"), 0.3f, 4)});
    showStrip();
    engine.play();
    renderFor(0.3);
    settle();
    ASSERT_EQ(strip->waveformForm(), Form::skeleton);
    const double duration = engine.currentItemDuration();
    auto* skeleton = part<StripSkeletonForm>("skeleton");
    drag(*skeleton, {0.0});
    renderFor(0.05);
    drag(*skeleton, {0.2, 0.5, 1.4}, [this] { renderFor(0.02); });
    renderFor(0.05);
    const QList<double> sent = seeks();
    // One seek for the press at 0.0 and one for each of the three points of the second drag.
    ASSERT_EQ(sent.size(), 4) << sinks->events.join(QStringLiteral(" | ")).toStdString();
    EXPECT_DOUBLE_EQ(sent[0], 0);
    EXPECT_NEAR(sent[1], 0.2 * duration, 0.01);
    EXPECT_NEAR(sent[3], duration, 0.01) << "past the right edge: the whole length";
}

TEST_F(OnAirStripTest, AnItemOfATenthOfASecondOrLessIsNotSeekedFromTheSkeleton)
{
    PlayoutItem blip = songRow(QStringLiteral("Blip"));
    blip.url = QUrl::fromLocalFile(writeFile(QStringLiteral("blip.wav"), 0.1, [](std::int64_t, int) { return 0.2f; }));
    engine.appendItems({blip});
    showStrip();
    engine.play();
    // Rendering 0.3 s, as the other tests do, would outlast this 0.1 s item, so only the clock's
    // due work is run.
    clock.runDue();
    settle();
    ASSERT_TRUE(shown("playingFace"));
    // Guards the premise: with a longer decoded length, the empty seek list below would prove
    // nothing about the limit, which includes 0.1 itself.
    ASSERT_LE(engine.currentItemDuration(), 0.1);
    drag(*part<StripSkeletonForm>("skeleton"), {0.0, 0.5});
    processEvents();
    EXPECT_TRUE(seeks().isEmpty());
}

TEST_F(OnAirStripTest, ADragAcrossTheWaveformMovesTheSongToTheLastPositionSent)
{
    setRemovePlayed(false);
    const PlayoutItem running = song(QStringLiteral("Running"), 0.3f, 8);
    cache(running, analysisOf(900, 8));
    engine.appendItems({running, song(QStringLiteral("Next"), 0.3f, 4)});
    showStrip();
    engine.play();
    renderFor(0.3);
    settle();
    ASSERT_EQ(strip->waveformForm(), Form::waveform);
    auto* waveform = part<SeekableWaveformView>("waveform");
    // A fraction of the width becomes seconds through this length, so it has to equal the engine's
    // own.
    EXPECT_DOUBLE_EQ(waveform->seekDuration(), engine.currentItemDuration());

    // 20 moves a second for 2 s, from a tenth of the way to 0.6 of it.
    QList<double> fractions;
    for (int i = 0; i <= 40; ++i) {
        // Runs evenly from 0.1 at i = 0 through 0.35 at i = 20 to 0.6 at i = 40.
        fractions.append(0.1 + 0.5 * i / 40.0);
    }
    drag(*waveform, fractions, [this] { renderFor(0.05); });
    const double last = 0.6 * engine.currentItemDuration();
    // Asserted first because last() needs a list that is not empty. Unlike the skeleton test, this
    // one does not count the seeks: only where the drag ends matters.
    ASSERT_FALSE(seeks().isEmpty());
    EXPECT_NEAR(seeks().last(), last, 0.05);
    renderFor(0.5);
    // For the 8 s song that is about 4.8 s plus the 0.5 s rendered since.
    EXPECT_NEAR(engine.currentPlaybackTime(), last + 0.5, 0.15) << "the song plays on from the last position sent";
    EXPECT_EQ(engine.currentIndex(), 0);
}

// Draws a cover in memory and returns it as PNG bytes, so the screenshots need no picture file.
QByteArray coverPicture()
{
    QImage image(160, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 160, 160);
    gradient.setColorAt(0, QColor(230, 90, 40));
    gradient.setColorAt(1, QColor(60, 30, 140));
    // A QImage made from a size starts with undefined pixels; this fill covers them all.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(255, 220, 120), 6));
    painter.drawEllipse(QPointF(80, 80), 44, 44);
    // Ends the painting before the image is saved, as the painter would otherwise stay active
    // until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(OnAirStripTest, Screenshots)
{
    setLog({songRow(QStringLiteral("A")), songRow(QStringLiteral("B"))}, std::nullopt);
    showStrip(1400);
    const QImage idle = saveScreenshot(*strip, QStringLiteral("on-air-strip-idle"));
    EXPECT_GT(idle.height(), 64);

    PlayoutItem onAir = withStatus(songRow(QStringLiteral("Midnight Drive Along The Coast Road"), QStringLiteral("The Night Shift Collective")),
        Status::playing);
    onAir.url = QUrl::fromLocalFile(constantFile(QStringLiteral("onair.wav"), 0.2f, 1));
    onAir.albumName = QStringLiteral("Neon Harbour");
    onAir.duration = QStringLiteral("4:12");
    onAir.albumArt = coverPicture();
    onAir.introPointSeconds = 18;
    PlayoutItem next = songRow(QStringLiteral("Early Light"), QStringLiteral("Morning Committee"));
    // 252 s is the 4:12 of the duration chip, and setLog gets the same length, so chip, clocks and
    // waveform agree. At 9.5 s the intro point at 18 is still ahead.
    cache(onAir, analysisOf(900, 252));
    setLog({onAir, next}, 0, 9.5, 252);
    showStrip(1400);
    // The cover arrives after the strip is shown; without this wait the picture could be taken
    // before it is there.
    ASSERT_TRUE(processEventsUntil([&] { return part<NowPlayingArtworkView>("artwork")->image().has_value(); }));
    ASSERT_EQ(strip->waveformForm(), Form::waveform);
    saveScreenshot(*strip, QStringLiteral("on-air-strip-playing"));

    strip->resize(924 - 0, strip->height());
    saveScreenshot(*strip, QStringLiteral("on-air-strip-playing-924"));

    PlayoutItem other = onAir;
    // A new id and a new file part this copy from the analysis cached for onAir, so the lookup
    // misses and the skeleton is drawn.
    other.id = QUuid::createUuid();
    other.url = QUrl::fromLocalFile(constantFile(QStringLiteral("other.wav"), 0.2f, 1));
    other.introPointSeconds.reset();
    other.albumArt.reset();
    setLog({other, next}, 0, 100, 252);
    showStrip(1400);
    ASSERT_EQ(strip->waveformForm(), Form::skeleton);
    saveScreenshot(*strip, QStringLiteral("on-air-strip-skeleton"));
}

} // namespace
} // namespace kestovane::test
