// Playing a saved segue from the Saved Segues tab: starting, toggling, following the cue player,
// the scrubber's debounced seeks, and what the rendered cue output carries.

#include "../../audio/PreviewRig.h"
#include "SavedSegueFixtures.h"
#include "Screenshot.h"

#include "library/views/SavedSeguePreview.h"
#include "library/views/SavedSeguePreviewBar.h"
#include "library/views/SavedSeguesLibraryView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/DurationText.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <numbers>

namespace kestovane::test {
namespace {

// Fixture that plays saved segues through the view, its model and the cue player, using generated
// tones whose frequencies tell the songs apart in the recording. A test calls open() first, which
// fills the store and builds the view; model() and preview() reach through that view.
class SavedSeguePreviewTest : public PreviewRig {
protected:
    SavedSeguePreviewTest() { PlayoutEngine::registerRuleDefaults(); }

    QUrl tone(const QString& name, double frequency, double seconds)
    {
        const QString path = home.file(name);
        // The tone peaks at 0.5, so level() reads about 0.5 where it plays at full gain. The check
        // is an EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(writeGeneratedWav(path, kRate, seconds, [frequency](std::int64_t n, int) {
            return float(0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(n) / kRate));
        }));
        return QUrl::fromLocalFile(path);
    }
    ShowSnapshotItem toneItem(const QString& title, double frequency, int seconds, const std::function<void(ShowSnapshotItem&)>& change = {})
    {
        return segueItem(title, QStringLiteral("song"), [&](ShowSnapshotItem& item) {
            // The file is named after the title, so two items of one test need different titles.
            // It is as long as the stated duration unless the change says otherwise. Seconds are
            // padded to two digits, 6 becoming "0:06", a form that holds for lengths under a
            // minute.
            item.url = tone(title + QStringLiteral(".wav"), frequency, seconds);
            item.duration = QStringLiteral("0:%1").arg(seconds, 2, 10, QLatin1Char('0'));
            if (change) {
                change(item);
            }
        });
    }
    // A (440 Hz, 6 s) hands over to B (660 Hz, 4 s) over 3 s, A falling and B rising: 7 s in all.
    QList<ShowSnapshotItem> songPair()
    {
        return {toneItem("A", 440, 6, [](ShowSnapshotItem& item) {
                    item.segueToNext.overlapSeconds = 3;
                    item.segueToNext.trackAVolumeEnd = 0;
                    item.segueToNext.trackBVolumeStart = 0;
                }),
            toneItem("B", 660, 4)};
    }

    void open(const QList<SavedSegueRecord>& records)
    {
        for (const SavedSegueRecord& record : records) {
            // Just the name and the items are handed over, not the id or dates of the record built
            // by the test. That is why tests fetch ids back from the store with idOf().
            store.saveSegue(record.name, record.items);
        }
        view = std::make_unique<SavedSeguesLibraryView>(&store, &engine);
        view->setPreviewer(previewer.get(), clock);
        view->resize(900, 600);
        view->show();
        processEvents();
    }
    SavedSeguesLibraryModel& model() { return view->model(); }
    // Usable once open() has built the view and given it the player.
    SavedSeguePreview& preview() { return *model().preview(); }
    QUuid idOf(const QString& name) const
    {
        // The first record with the name wins. An unknown name gives a null id, without reporting
        // a failure here.
        for (const SavedSegueRecord& record : store.segues()) {
            if (record.name == name) {
                return record.id;
            }
        }
        return {};
    }

    // The amplitude of `frequency` in the recorded cue output between two times of the recording.
    double level(double frequency, double from, double to)
    {
        // Times become frame numbers, the first included and the last excluded. The end is cut to
        // what has been recorded so far, so the loop does not read past the recording.
        const std::int64_t first = std::llround(from * kRate);
        const std::int64_t last = std::min<std::int64_t>(std::llround(to * kRate), recordedFrames());
        // This is Goertzel's recurrence: one pass over the samples measures a single frequency
        // without a full transform, and just the last two values have to be kept.
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / kRate);
        double previous = 0;
        double beforePrevious = 0;
        for (std::int64_t frame = first; frame < last; ++frame) {
            const double next = sample(frame, 0) + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = next;
        }
        // The squared magnitude can come out slightly below zero through rounding, hence the max
        // before the root. Twice the root over the number of frames is the peak amplitude: a sine
        // of peak 0.5 filling the window gives about 0.5. An empty window gives 0 and avoids a
        // division by zero.
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        return last > first ? 2.0 * std::sqrt(std::max(power, 0.0)) / double(last - first) : 0.0;
    }

    // The view is given pointers to the engine and the store, so it is declared after them and
    // destroyed before them.
    PlayoutEngine engine;
    SavedSegueStore store{QUrl::fromLocalFile(home.file("savedSegues.json"))};
    std::unique_ptr<SavedSeguesLibraryView> view;
};

TEST_F(SavedSeguePreviewTest, StartTogglesAndFollowsThePlayer)
{
    // The segue saved last stands on top of the list, so the pair has to be selected by hand.
    open({segueRecord("Pair", songPair()), segueRecord("Other", {toneItem("C", 550, 3)})});
    model().select(idOf("Pair"));
    SavedSeguePreviewBar* bar = view->previewBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->slider()->isEnabled()) << "nothing to scrub";
    EXPECT_EQ(bar->slider()->maximum(), 50);

    // Start positions are kept within the timeline.
    const SavedSegueRecord pair = *model().selectedSegue();
    // The pair lasts 7 s. A start of 50 is pulled back to 6.98, just short of the end, and -3 is
    // raised to 0. The last entry leaves the player running from 2.5 s, which the times further
    // down build on.
    for (const auto& [asked, played] : std::vector<std::pair<double, double>>{{50, 6.98}, {-3, 0}, {2.5, 2.5}}) {
        preview().startPreview(pair, asked);
        EXPECT_DOUBLE_EQ(preview().previewTime(), played) << asked;
        EXPECT_DOUBLE_EQ(previewer->currentPlaybackTime(), played) << asked;
        EXPECT_DOUBLE_EQ(preview().previewDuration(), 7);
    }
    advance(0.1);
    EXPECT_TRUE(model().isPreviewing());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->slider()->isEnabled());
    // The slider counts in milliseconds, so 7 s make 7000.
    EXPECT_EQ(bar->slider()->maximum(), 7000);
    EXPECT_EQ(bar->durationLabel()->text(), "0:07");
    EXPECT_EQ(bar->toggleButton()->toolTip(), "Stop preview");

    // The tick follows the player, not while the slider is held.
    advance(1.0);
    // Started at 2.5 s, then 0.1 s and 1.0 s played, makes 3.6 s. The label drops the fraction and
    // shows 0:03.
    EXPECT_NEAR(preview().previewTime(), 3.6, 0.1);
    EXPECT_EQ(bar->elapsedLabel()->text(), "0:03");
    bar->slider()->setSliderDown(true);
    // The player gets another half second below, but the shown time must stay at this value so
    // that it does not pull the slider from under the user's hand.
    const double held = preview().previewTime();
    advance(0.5);
    EXPECT_DOUBLE_EQ(preview().previewTime(), held);
    bar->slider()->setSliderDown(false);

    // A new shown selection restarts on it from its start; toggling stops.
    model().select(idOf("Other"));
    EXPECT_TRUE(model().isPreviewing());
    EXPECT_DOUBLE_EQ(preview().previewTime(), 0);
    ASSERT_FALSE(previewer->savedSeguePreviewClips().isEmpty());
    EXPECT_TRUE(previewer->savedSeguePreviewClips().first().url.fileName() == "C.wav");
    model().togglePreview();
    EXPECT_FALSE(model().isPreviewing());
    EXPECT_FALSE(previewer->isPlaying());
    advance(0.1);
    EXPECT_FALSE(bar->isVisible());

    // Played to its end, the preview clears itself and the bar goes.
    model().togglePreview();
    EXPECT_TRUE(model().isPreviewing());
    // The spy is made after the start, so the starting signal is not counted. The 3.2 s below
    // outlast the 3 s segue and leave just the closing signal.
    QSignalSpy told(previewer.get(), &AudioPreviewer::isPlayingChanged);
    advance(3.2);
    EXPECT_FALSE(previewer->isPlaying());
    EXPECT_EQ(told.count(), 1) << "the player says when the segue ends by itself";
    EXPECT_FALSE(model().isPreviewing());
    EXPECT_FALSE(bar->isVisible());

    // Stopped elsewhere (another audition): the change notice clears it too.
    model().togglePreview();
    // Stops the player directly and not through the model, which has to learn of it from the
    // player's signal.
    previewer->stop();
    processEvents();
    EXPECT_FALSE(model().isPreviewing());
}

// In an active window Space is the menu's "Preview Selection" shortcut, which posts a request.
TEST_F(SavedSeguePreviewTest, TheMenusPreviewRequestTogglesTheShownSelectionOfItsWindow)
{
    open({segueRecord("Pair", songPair())});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A window that does not hold the tab. The request carries the window it is meant for, and the
    // tab answers requests for its own window.
    QWidget elsewhere;
    center.post(NotificationName::previewShortcutRequested, &elsewhere);
    EXPECT_FALSE(model().isPreviewing()) << "another window's request";
    model().setSearchFocused(true);
    center.post(NotificationName::previewShortcutRequested, view->window());
    EXPECT_FALSE(model().isPreviewing()) << "Space types into the search field";
    model().setSearchFocused(false);
    // The same request both starts and stops: the first one begins the preview, the second one
    // below ends it.
    center.post(NotificationName::previewShortcutRequested, view->window());
    EXPECT_TRUE(model().isPreviewing());
    center.post(NotificationName::previewShortcutRequested, view->window());
    EXPECT_FALSE(model().isPreviewing());
}

TEST_F(SavedSeguePreviewTest, SliderMovesReplayOnlyTheLastAfterAQuietSpellAndAtOnceOnRelease)
{
    open({segueRecord("Pair", songPair())});
    model().togglePreview();
    advance(0.2);
    QList<double> jumps; // positions the player was restarted at
    // Connected once the preview already runs, so its start is not recorded. A restart may also
    // report that playing stopped; the check on isPlaying() keeps just the reports of a player
    // that is running.
    QObject::connect(previewer.get(), &AudioPreviewer::isPlayingChanged, previewer.get(), [&] {
        if (previewer->isPlaying()) {
            jumps.append(previewer->currentPlaybackTime());
        }
    });
    QSlider* slider = view->previewBar()->slider();
    // The moves come 0.03 s apart, too close for a seek to fire. After the last one 0.03 s and
    // then 0.06 s pass, 0.09 s of quiet in all, and one replay at 4.0 s is expected; 2.0 and 3.0
    // are never played. The shown time follows the slider at once.
    for (const int position : {2000, 3000, 4000}) {
        slider->setSliderPosition(position); // a click or a wheel step: no drag
        advance(0.03);
    }
    EXPECT_TRUE(jumps.isEmpty()) << "nothing replays while the slider keeps moving";
    EXPECT_DOUBLE_EQ(preview().previewTime(), 4.0);
    advance(0.06);
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_NEAR(jumps.first(), 4.0, 0.04);

    // A drag: held, moved, released; the release replays at once.
    slider->setSliderDown(true);
    // While the slider is held its moves just change the shown position. Letting go replays at the
    // last one, 1.5 s, without any time passing, and leaves no delayed seek that would restart the
    // sound a second time.
    slider->setSliderPosition(1000);
    slider->setSliderPosition(1500);
    EXPECT_TRUE(preview().isScrubbingPreview());
    slider->setSliderDown(false);
    EXPECT_FALSE(preview().isScrubbingPreview());
    EXPECT_FALSE(preview().hasPendingSeek());
    EXPECT_DOUBLE_EQ(previewer->currentPlaybackTime(), 1.5);
    advance(0.2);
    EXPECT_EQ(jumps.size(), 2) << "the moves during the drag were dropped";

    // Hiding the tab drops a waiting seek; the sound plays on.
    slider->setSliderPosition(5000);
    // Hidden before the quiet spell is over. The 0.2 s that follow would be long enough for the
    // seek to fire, so an unchanged number of jumps shows that it was dropped.
    view->hide();
    advance(0.2);
    EXPECT_EQ(jumps.size(), 2);
    EXPECT_TRUE(previewer->isPlaying());
}

// What the cue output carries: A alone, both across the overlap (A falling, B rising), B alone.
TEST_F(SavedSeguePreviewTest, TheSongsCrossOnTheCueOutputAsOnAir)
{
    open({segueRecord("Pair", songPair())});
    // The recording may already hold frames from before the start, so the first sound is looked
    // for from here. Its time t0 is the zero of the segue, and the windows below are counted from
    // it.
    const std::int64_t start = recordedFrames();
    model().togglePreview();
    advance(7.3);
    ASSERT_FALSE(model().isPreviewing());
    const double t0 = double(firstSound(start)) / kRate;
    ASSERT_GT(t0, 0);

    // A plays alone from 0 to 3 s, both from 3 to 6, B alone from 6 to 7. The windows keep clear
    // of these borders, and they hold whole cycles of both tones (2 s are 880 cycles of 440 Hz),
    // so one tone hardly leaks into the reading of the other.
    const double aAlone = level(440, t0 + 0.5, t0 + 2.5);
    EXPECT_NEAR(aAlone, 0.5, 0.05);
    EXPECT_LT(level(660, t0 + 0.5, t0 + 2.5), 0.01);
    // The limits leave room around a straight ramp, which would put A at about 0.42 around 3.5 s
    // and at about 0.08 around 5.5 s, with B the other way round.
    const double aEarly = level(440, t0 + 3.1, t0 + 3.9);
    const double aLate = level(440, t0 + 5.1, t0 + 5.9);
    const double bEarly = level(660, t0 + 3.1, t0 + 3.9);
    const double bLate = level(660, t0 + 5.1, t0 + 5.9);
    EXPECT_GT(aEarly, 0.3);
    EXPECT_LT(aLate, 0.1);
    EXPECT_LT(bEarly, 0.2);
    EXPECT_GT(bLate, 0.35);
    EXPECT_GT(bEarly, 0.02) << "both sound across the overlap";
    EXPECT_NEAR(level(660, t0 + 6.1, t0 + 6.9), 0.5, 0.05);
    EXPECT_LT(level(440, t0 + 6.1, t0 + 6.9), 0.01);
}

// A voice track laid over the handover holds both songs at 0.55 while it speaks.
TEST_F(SavedSeguePreviewTest, AVoiceTrackDucksBothSongsForItsSpan)
{
    const QList<ShowSnapshotItem> items{toneItem("A", 440, 8, [](ShowSnapshotItem& item) { item.segueToNext.overlapSeconds = 4; }),
        voiceTrackItem("V", [this](ShowSnapshotItem& item) {
            // The voice is an overlay on the handover, not a deck item of its own. Its URL is
            // replaced by a generated 990 Hz file of 2.5 s; toneItem cannot make it because it
            // takes whole seconds.
            overlay(item);
            item.url = tone("V.wav", 990, 2.5);
            item.duration = "0:02.5";
            item.voiceTrackDuckingEnabled = true;
            item.segueToNext.overlayStartSeconds = 0.5;
        }),
        toneItem("B", 660, 6)};
    open({segueRecord("Talk-up", items)});
    const std::int64_t start = recordedFrames();
    model().togglePreview();
    advance(10.2);
    const double t0 = double(firstSound(start)) / kRate;
    ASSERT_GT(t0, 0);
    // A 0-8, B 4-10, V 4.5-7.
    const double a = level(440, t0 + 1, t0 + 3.5);
    // Both songs are first measured where they play alone and unducked, A before the voice and B
    // after it. Dividing by these levels leaves the ducking factor by itself. The ducked window,
    // 4.8 to 6.7 s, lies inside the voice's 4.5 to 7 s and so keeps away from the fades at its
    // edges.
    const double b = level(660, t0 + 7.8, t0 + 9.8);
    EXPECT_NEAR(level(440, t0 + 4.8, t0 + 6.7) / a, 0.55, 0.03);
    EXPECT_NEAR(level(660, t0 + 4.8, t0 + 6.7) / b, 0.55, 0.03);
    EXPECT_NEAR(level(990, t0 + 4.8, t0 + 6.7), 0.5, 0.05) << "the voice itself is not ducked";
}

TEST_F(SavedSeguePreviewTest, TimesReadAsMinutesAndWholeSeconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are cut, not rounded, so 75.9 s read 1:15. Minutes run on past 59 with no hours
    // part, and a negative, undefined or endless time reads as zero.
    for (const Case& c : {Case{75.9, "1:15"}, Case{3600, "60:00"}, Case{-4, "0:00"}, Case{std::nan(""), "0:00"},
             Case{std::numeric_limits<double>::infinity(), "0:00"}}) {
        EXPECT_EQ(formatPlaybackTime(c.seconds), c.text) << c.seconds;
    }
    // The file holds 1 s of sound while the item states 1:15.9. The bar shows the stated length,
    // so no long file has to be generated.
    open({segueRecord("Long", {toneItem("L", 440, 1, [](ShowSnapshotItem& item) { item.duration = "1:15.9"; })})});
    model().togglePreview();
    advance(0.1);
    EXPECT_EQ(view->previewBar()->durationLabel()->text(), "1:15");
    saveScreenshot(*view, "saved-segues-preview-bar");
    model().togglePreview();
}

} // namespace
} // namespace kestovane::test
