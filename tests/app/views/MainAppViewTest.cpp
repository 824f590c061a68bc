/*
 * Drives the main view from outside, by notifications and stored preferences, and checks the
 * alerts, sheets and folder watches that follow. The fixture builds an application and a view over
 * it for each of its tests; a test then posts to the default notification centre or writes a
 * preference and reads the result from the alert recorder or from the view. The layout test
 * collects the visible controls of the whole view and compares them pair by pair, naming those
 * that collide. The import report's wording is checked without the fixture, as it depends on two
 * counts alone.
 */
#include "../AppFixture.h"

#include "app/AutomaticLibraryScan.h"
#include "app/LibraryFolderWatcher.h"
#include "app/MainWindowAlerts.h"
#include "app/TrackAnnouncer.h"
#include "app/views/MainAppView.h"
#include "onboarding/views/SimpleFeedbackSheet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include "Screenshot.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace kestovane::test {
namespace {

// Stands in for the speaker the view needs. It drops what it is told to say, so the tests make no
// sound, and it keeps nothing of it.
class RecordingSpeaker : public Speaker {
public:
    void speak(const QString&, double) override {}
};

class MainAppViewTest : public AppTest {
protected:
    // Posts as the application's playout engine, with the details given. An empty map stands for a
    // report that knows neither title nor path.
    void postMissing(QVariantMap userInfo)
    {
        NotificationCenter::defaultCenter().post(NotificationName::missingMediaItemDetected, &app->playoutEngine(), userInfo);
    }
    // The order of these two members matters: the view is built from *app, so the application has
    // to be made first, and being declared first it is also destroyed last.
    std::unique_ptr<KestovaneApp> app = makeApp();
    MainAppView view{*app, std::make_unique<RecordingSpeaker>()};
};

TEST_F(MainAppViewTest, AMissingTrackIsNamedAsPlainTextWithItsPathWhenThereIsOne)
{
    // The three posts cover the ways the text is put together: no title gives the words "Missing
    // track", an empty path adds nothing, and a path that is present follows after a blank line.
    postMissing({});
    postMissing({{"title", "<b>Bold</b> Song"}, {"path", ""}});
    postMissing({{"title", "Song"}, {"path", "/media/usb/Song.mp3"}});
    ASSERT_EQ(alerts->presented.size(), 3) << "each post shows the latest item";
    const QString intro = QStringLiteral("Kestovane cannot play \"");
    const QString outro = QStringLiteral("\". If it lives on an external drive, plug the drive in and try again.");
    EXPECT_EQ(alerts->presented[0].request.title, QStringLiteral("Track Missing"));
    EXPECT_EQ(alerts->presented[0].request.text, intro + "Missing track" + outro);
    EXPECT_EQ(alerts->presented[1].request.text, intro + "<b>Bold</b> Song" + outro) << "no line breaks, tags shown as typed";
    EXPECT_EQ(alerts->presented[2].request.text, intro + "Song" + outro + "\n\n/media/usb/Song.mp3");
    EXPECT_EQ(alerts->presented[2].request.buttons, QStringList{"OK"});
    ASSERT_EQ(alerts->pending.size(), 1u) << "a second post replaces the alert on screen";
    // The first post opens an alert and the next two each replace it, which makes three presented,
    // two replaced and one still pending.
    EXPECT_EQ(alerts->replaced, 2);
    EXPECT_EQ(alerts->pending.front().request.text, alerts->presented[2].request.text);
}

TEST_F(MainAppViewTest, AFeedbackRequestFromAnySenderOpensTheSheet)
{
    QObject anySender;
    NotificationCenter::defaultCenter().post(NotificationName::feedbackRequested, &anySender);
    ASSERT_NE(view.feedbackSheet(), nullptr);
    EXPECT_TRUE(view.feedbackSheet()->isVisible());
    EXPECT_EQ(view.feedbackSheet()->minimumSize(), QSize(520, 430));
    EXPECT_EQ(view.feedbackSheet()->category(), QStringLiteral("General"));
}

TEST_F(MainAppViewTest, RecordVoiceTrackOpensOneVoiceTrackSheetOverTheMainWindow)
{
    view.show();
    NotificationCenter::defaultCenter().post(NotificationName::voiceTrackSheetRequested);
    VoiceTrackSheet* sheet = view.voiceTrackSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), view.window());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // A second request while the sheet is open has to lead to the same object. A new sheet would
    // lose what the operator had begun in the first.
    NotificationCenter::defaultCenter().post(NotificationName::voiceTrackSheetRequested);
    EXPECT_EQ(view.voiceTrackSheet(), sheet);
}

TEST_F(MainAppViewTest, TheScanRequestReportsAndTheWatchingPreferenceIsFollowed)
{
    NotificationCenter::defaultCenter().post(NotificationName::scanForNewTracksRequested);
    ASSERT_EQ(alerts->presented.size(), 1) << "no folders: reported at once";
    EXPECT_EQ(alerts->presented[0].request.title, QStringLiteral("Library Updated"));
    EXPECT_EQ(alerts->presented[0].request.text, QStringLiteral("No new songs or imaging files were found."));

    const QString music = home.file(QStringLiteral("Music"));
    QDir().mkpath(music);
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {music});
    // The spy is set up before the preference is switched on so that the signal can't be missed.
    // The folder is stored earlier still, for the watcher to find when it starts.
    QSignalSpy applied(&view.libraryScan().watcher(), &LibraryFolderWatcher::watchesApplied);
    UserDefaults::standard().setBool(QStringLiteral("libraryAutoWatchEnabled"), true);
    // The watches are applied in a later turn of the event loop, so the test waits for the signal
    // in real time, up to 20 s. Switching the preference off needs no such wait: the paths are
    // gone on the next line.
    ASSERT_TRUE(applied.wait(20000));
    EXPECT_TRUE(view.libraryScan().watcher().watchedPaths().contains(music));
    UserDefaults::standard().setBool(QStringLiteral("libraryAutoWatchEnabled"), false);
    EXPECT_TRUE(view.libraryScan().watcher().watchedPaths().isEmpty());
}

// The controls an operator reads or works: buttons, fields, boxes and labels with text, as shown.
QList<QWidget*> shownControls(QWidget& root)
{
    QList<QWidget*> controls;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the root did, so hidden pages and
        // strips are left out. Widgets without an area can't collide and are skipped as well.
        if (!widget->isVisibleTo(&root) || widget->width() <= 0 || widget->height() <= 0) {
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(widget);
        // Labels without text, such as those that carry a picture, don't count as something to
        // read.
        const bool textLabel = label && !label->text().isEmpty();
        if (textLabel || qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) {
            controls.append(widget);
        }
    }
    return controls;
}

// Builds one entry of the failure message: class, text and place in the root's coordinates, in the
// form QPushButton "Play" 10,20 80x30. A button without text gives its tooltip instead, other
// controls leave the quotes empty, and long text is cut to 24 characters.
QString describe(QWidget* widget, QWidget& root)
{
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text().isEmpty() ? button->toolTip() : button->text();
    }
    const QRect area(widget->mapTo(&root, QPoint(0, 0)), widget->size());
    return QStringLiteral("%1 \"%2\" %3,%4 %5x%6")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text.left(24))
        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

TEST_F(MainAppViewTest, AtTheWindowsMinimumSizeNoTwoControlsOverlap)
{
    // The narrowest the window goes, at the height of a small laptop screen.
    view.resize(view.minimumSizeHint().width(), 600);
    view.show();
    processEvents();
    saveScreenshot(view, QStringLiteral("main-window-minimum-size"));
    const QList<QWidget*> controls = shownControls(view);
    // Guards against an empty pass: with hardly any controls found, the loops below would report
    // no overlap and prove nothing.
    ASSERT_GT(controls.size(), 10);
    QStringList overlaps;
    for (int i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 compares each pair once and no control with itself.
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            // A control inside another, such as the line edit of a spin box, covers part of its
            // parent by design, so such pairs are passed over.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                continue;
            }
            const QRect first(a->mapTo(&view, QPoint(0, 0)), a->size());
            const QRect second(b->mapTo(&view, QPoint(0, 0)), b->size());
            // Rectangles that merely touch don't intersect: columns 0 to 9 beside columns 10 to 19
            // share no pixel.
            if (first.intersects(second)) {
                overlaps.append(describe(a, view) + " / " + describe(b, view));
            }
        }
    }
    EXPECT_TRUE(overlaps.isEmpty()) << view.width() << "x" << view.height() << "\n" << overlaps.join("\n").toStdString();
}

TEST(MainWindowAlertsTest, TheImportReportTexts)
{
    struct Case {
        qint64 songs;
        qint64 imaging;
        const char* text;
    };
    // The songs are named even at 0 once there is imaging, while imaging is left out at 0. The
    // verb is "was" for a single song alone; one song and one imaging file together take "were".
    const Case cases[] = {
        {0, 0, "No new songs or imaging files were found."},
        {1, 0, "1 new song was imported."},
        {5, 0, "5 new songs were imported."},
        {0, 2, "0 new songs and 2 new imaging files were imported."},
        {1, 1, "1 new song and 1 new imaging file were imported."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libraryImportMessage(c.songs, c.imaging), QString::fromLatin1(c.text));
    }
}

} // namespace
} // namespace kestovane::test
