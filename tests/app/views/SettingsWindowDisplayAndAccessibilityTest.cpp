// The Display and Accessibility pages in the running application: the studio follows each change
// at once, and the announcer speaks as the page says at the next announcement.

#include "../AppFixture.h"
#include "../../platform/audio/FloatWavWriter.h"
#include "EventLoopWait.h"
#include "Screenshot.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisRequests.h"
#include "app/TrackAnnouncer.h"
#include "app/views/ContentView.h"
#include "app/views/MainAppView.h"
#include "app/views/SettingsWindow.h"
#include "library/views/SongTableModel.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/ColorWellButton.h"
#include "playout/views/PlayoutLogView.h"
#include "settings/views/AccessibilityPage.h"
#include "settings/views/DisplayPage.h"
#include "settings/views/SettingsView.h"
#include "studio/views/OnAirStrip.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QSlider>
#include <QTableView>

namespace kestovane::test {
namespace {

// Changes controls on two settings pages and reads the effect in other parts of the same
// application: the studio view, the playout engine and an announcer. The fixture holds one
// application and one settings window, and both tests fetch a page through it and find controls by
// their visible or accessible name. Speech is recorded as pairs of sentence and rate, so wording
// and speed can be checked without sound. The waveform part also needs services wired, an analysis
// in the cache and a clock moved by hand.
class RateSpeaker : public Speaker {
public:
    explicit RateSpeaker(QList<std::pair<QString, double>>& spoken) : m_spoken(spoken) {}
    void speak(const QString& sentence, double qtRate) override { m_spoken.append({sentence, qtRate}); }

private:
    // The list belongs to the test and must outlive the speaker, which the announcer owns.
    QList<std::pair<QString, double>>& m_spoken;
};

class SettingsWindowDisplayAndAccessibilityTest : public AppTest {
protected:
    // Selects the section before asking for its page, so the page returned is also the one on
    // show. Page has to be the real class of that section's page, because the cast result is
    // dereferenced directly.
    template<class Page>
    Page& page(SettingsSection section)
    {
        settings.settingsView().model().selectSection(section);
        return *qobject_cast<Page*>(settings.settingsView().pageFor(section));
    }
    // Returns the first child of the given type whose accessible name or "text" property equals
    // the name. Going through the property lets one template serve widgets with and without a
    // text. A miss records a failure and returns null.
    template<class Widget>
    static Widget* named(QWidget& parent, const QString& name)
    {
        for (Widget* candidate : parent.findChildren<Widget*>()) {
            if (candidate->accessibleName() == name || candidate->property("text").toString() == name) {
                return candidate;
            }
        }
        ADD_FAILURE() << "nothing named " << name.toStdString();
        return nullptr;
    }

    // The window is built from *app, so the application is declared first; members are destroyed
    // in reverse order, which takes the window down before it.
    std::unique_ptr<KestovaneApp> app = makeApp();
    SettingsWindow settings{*app};
};

TEST_F(SettingsWindowDisplayAndAccessibilityTest, TheStudioFollowsTheDisplayPageAtOnce)
{
    MainAppView view(*app);
    view.resize(1400, 860);
    view.show();
    processEvents();
    ContentView& studio = *view.contentView();
    DisplayPage& display = page<DisplayPage>(SettingsSection::appearance);

    // Both panes are mapped into the studio's coordinates, since their own x positions are
    // relative to their parents and may not be comparable.
    const auto logIsRight = [&studio] {
        return studio.logPane()->mapTo(&studio, QPoint()).x() > studio.libraryView()->mapTo(&studio, QPoint()).x();
    };
    ASSERT_FALSE(logIsRight());
    display.rightButton()->click();
    processEvents();
    EXPECT_TRUE(logIsRight()) << "the log moved at once";

    const QColor orange(0xFF, 0x8C, 0x00);
    // Emitting the signal directly stands in for the operator's choice of a colour, so no colour
    // dialog has to be driven.
    emit named<ColorWellButton>(display, "Waveform / progress")->colorChosen(orange);
    OnAirStrip* strip = studio.findChild<OnAirStrip*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->waveformColor().rgb(), orange.rgb());

    QHeaderView& header = *studio.libraryView()->musicTab()->table()->horizontalHeader();
    QSlider& width = *named<QSlider>(display, "Music library row width");
    const struct {
        int position;
        int column;
    } cases[] = {{18, 400}, {3, 320}, {11, 330}, {20, 420}};
    // The cases fit a width of 220 plus 10 per position, with a floor of 320: position 18 gives
    // 400, 11 gives 330 and 20 gives 420, while position 3 would give 250 and is held at 320.
    for (const auto& c : cases) {
        width.setValue(c.position);
        EXPECT_EQ(header.sectionSize(SongTableModel::songColumn), c.column) << "position " << c.position;
    }
    // A song on air, so the strip draws its waveform in the new colour.
    app->wireServices();
    const QString path = home.file("Tone.wav");
    // 48000 * 6 frames at 48000 per second make six seconds, which matches the duration given to
    // the item and to the analysis below.
    ASSERT_TRUE(writeFloatWav(path, 48000, generateFrames(48000 * 6, [](std::int64_t n, int) {
        return float(0.6 * std::sin(n * 0.05) * std::sin(n * 0.0004));
    })));
    PlayoutItem tone;
    tone.url = QUrl::fromLocalFile(path);
    tone.title = QStringLiteral("Tone");
    tone.artist = QStringLiteral("Test Signal");
    tone.duration = QStringLiteral("0:06");
    // The strip draws cached waveforms only: the tone's analysis is in the cache before it plays.
    AudioAnalysis analysis;
    // The absolute sine keeps each sample between 0.2 and 0.9, so the drawn waveform varies but
    // has no empty stretch.
    for (int i = 0; i < 900; ++i) {
        analysis.waveform.samples.push_back(float(0.2 + 0.7 * std::abs(std::sin(i * 0.03))));
    }
    analysis.waveform.duration = analysis.waveform.audioEndSeconds = 6;
    analysis.scan.duration = analysis.scan.audioEndSeconds = 6;
    // The key is derived from the item's own URL, so the entry can be found for this file when it
    // goes on air.
    AudioAnalysisRequests::shared().memoryCache().storeAnalysis(analysis, analysisCacheKey(tone.url));
    app->playoutEngine().appendItems({tone});
    app->playoutEngine().play();
    EXPECT_TRUE(processEventsUntil([&] {
        // Each poll moves the test clock by 10 ms as well as running events, because the strip's
        // change may depend on either.
        clock.advance(0.01);
        return strip->waveformForm() == OnAirStrip::WaveformForm::waveform;
    }));
    clock.advance(2.5); // the played part is drawn in the waveform colour
    processEvents();
    saveScreenshot(view, QStringLiteral("studio-log-right-orange-waveform"));
    app->playoutEngine().stop();
}

TEST_F(SettingsWindowDisplayAndAccessibilityTest, TheAnnouncerSpeaksAsTheAccessibilityPageSays)
{
    QList<std::pair<QString, double>> spoken;
    PlayoutEngine& engine = app->playoutEngine();
    // Declared after the list its speaker writes to, so the announcer and speaker are gone before
    // the list is.
    TrackAnnouncer announcer(engine, std::make_unique<RateSpeaker>(spoken));
    AccessibilityPage& accessibility = page<AccessibilityPage>(SettingsSection::accessibility);
    QCheckBox& readUpcoming = *named<QCheckBox>(accessibility, "Read out upcoming track");
    QCheckBox& autoAnnounce = *named<QCheckBox>(accessibility, "Auto-announce on track change");
    QSlider& speed = *accessibility.findChild<QSlider*>();
    const auto requestUpcoming = [] { NotificationCenter::defaultCenter().post(NotificationName::announceUpcomingTrackRequested); };

    PlayoutItem one;
    one.url = QUrl::fromLocalFile(home.file("one.wav"));
    one.title = QStringLiteral("One");
    PlayoutItem two = one;
    two.url = QUrl::fromLocalFile(home.file("two.wav"));
    two.title = QStringLiteral("Two");
    engine.appendItems({one, two});

    readUpcoming.setChecked(true);
    // The same request is posted with the setting on and then off. Only the first may add a
    // sentence, so the list stays at one entry.
    requestUpcoming();
    readUpcoming.setChecked(false);
    requestUpcoming();
    EXPECT_EQ(spoken.size(), 1) << "off makes the command silent";

    // The first item is made current before auto-announce is switched on, so the check that
    // follows shows that switching it on announces nothing by itself.
    engine.setCurrentIndex(0);
    autoAnnounce.setChecked(true);
    EXPECT_EQ(spoken.size(), 1) << "the item already playing is not announced";
    // The slider counts in steps of 5 wpm from 160: position 12 is 160 + 12 * 5 = 220, 13 is 225
    // and 32 is 320.
    speed.setValue(12); // 220 wpm
    engine.setCurrentIndex(1);
    ASSERT_EQ(spoken.size(), 2);
    EXPECT_EQ(spoken.last().first, "Now playing: Two");
    EXPECT_NEAR(spoken.last().second, qtSpeechRate(announcementRate(220)), 1e-9) << "the speed reached the engine";

    // Each speed setting, heard at the next announcement.
    const auto rateAt = [&](int position) {
        speed.setValue(position);
        engine.setCurrentIndex(engine.currentIndex() == 0 ? 1 : 0);
        return spoken.last().second;
    };
    // Each call sets its own position, so the result does not depend on which argument is
    // evaluated first.
    EXPECT_EQ(rateAt(13), rateAt(32)) << "225 and 320 wpm speak at the announcer's fastest rate";
    EXPECT_LT(rateAt(0), rateAt(12)) << "160 and 220 wpm differ";
}

} // namespace
} // namespace kestovane::test
