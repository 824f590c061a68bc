// The settings window's Scans page over the application's libraries: closing the window mid-run
// leaves the page usable, and a new run starts at once.

#include "../AppFixture.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "Screenshot.h"

#include "app/views/SettingsWindow.h"
#include "library/MusicLibraryManager.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "settings/views/AutoSegueScanSheet.h"
#include "settings/views/ScanningPage.h"
#include "segues/views/SeguePointSetupSheet.h"

#include <QFile>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Starts scans from the page's buttons over generated audio files and follows them through the
// maintenance service's state. The event loop must run for a scan to move on, so each wait polls
// that state while events are processed. One test closes the window in the middle of a run, which
// cancels it, and then runs all scans to the end. The other starts an automatic segue scan from
// its sheet and shows that this kind survives both closes.
class SettingsWindowScans : public AppTest {
protected:
    // Silence-trimmed songs over copies of one padded tone, each with a cache entry.
    void trimmedSongs(KestovaneApp& app, int count)
    {
        const QString first = home.file("tone-0.wav");
        // The expression is a 440 Hz tone between 0.5 and 3.0 seconds and silence elsewhere, so
        // the trim points set on each song below match the audio.
        writeAudioFile(first, AudioFileFormat::wav16,
            TestSignal{{QStringLiteral("if(between(t,0.5,3.0),0.5*sin(2*PI*440*t),0)")}, 4.0, 8000});
        QList<Song> songs;
        for (int i = 0; i < count; ++i) {
            const QString path = home.file(QStringLiteral("tone-%1.wav").arg(i));
            // Copy 0 is the generated file itself; the others are copied from it, so the tone is
            // written only once.
            if (i > 0) {
                QFile::copy(first, path);
            }
            Song song;
            song.url = QUrl::fromLocalFile(path);
            song.title = QStringLiteral("Tone %1").arg(i);
            song.silenceTrimStart = 0.5;
            song.silenceTrimEnd = 3.0;
            songs.append(song);
        }
        app.libraryManager().setSongs(songs);
        // The entries are added after the songs are set, each under its song's own URL path and
        // with the same title.
        for (const Song& song : songs) {
            SongCache entry;
            entry.title = song.title;
            app.libraryManager().setMetadataCacheEntry(song.url.path(), entry);
        }
    }
};

TEST_F(SettingsWindowScans, closingTheWindowMidRunLeavesTheButtonsEnabledAndANewRunStarts)
{
    auto app = makeApp();
    trimmedSongs(*app, 24);
    SettingsWindow settings(*app);
    settings.setScreenArea([](const QWidget&) { return QRect(); });
    settings.show();
    LibraryMaintenanceService& maintenance = settings.maintenance();
    // Finds a button by object name at each call and returns null if there is none.
    const auto button = [&](const char* name) { return settings.findChild<QPushButton*>(name); };

    button("runSeguesButton")->click();
    ASSERT_TRUE(processEventsUntil([&] {
        return maintenance.maintenanceScanState().activeKind == LibraryMaintenanceScanKind::seguePoints;
    }));
    // The close has to interrupt something, so the test stops here if the run has already ended.
    ASSERT_TRUE(maintenance.maintenanceScanState().isRunning) << "still in the segue stage";
    // Read before the close, to show that cancelling keeps the total and does not set it back to
    // zero.
    const std::int64_t total = maintenance.maintenanceScanState().total;

    settings.close();
    EXPECT_FALSE(maintenance.maintenanceScanState().isRunning);
    EXPECT_EQ(maintenance.maintenanceScanState().statusText, "Scan cancelled");
    EXPECT_EQ(maintenance.maintenanceScanState().total, total);
    EXPECT_FALSE(maintenance.hasHeartbeat());

    settings.show();
    // The state is read from the page as well, so the reopened window must show how the earlier
    // run ended.
    EXPECT_EQ(settings.scanningPage().shownState().statusText, "Scan cancelled");
    for (const char* name : {"runAllButton", "runSilenceButton", "runSeguesButton", "openSetupButton"}) {
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    }
    button("runAllButton")->click();
    // Checked before any events are processed, so the click itself must start the run, with
    // nothing left over from the cancelled one holding it back.
    EXPECT_TRUE(maintenance.maintenanceScanState().isRunning);
    EXPECT_EQ(maintenance.maintenanceScanState().statusText, "Preparing scans...");
    ASSERT_TRUE(processEventsUntil([&] { return !maintenance.maintenanceScanState().isRunning; }, 60000));
    EXPECT_EQ(maintenance.maintenanceScanState().statusText, "Scans complete");
    // There is one segue point for each of the 24 songs, including those the cancelled run had not
    // reached.
    EXPECT_EQ(maintenance.musicSeguePointCount(), 24);
    saveScreenshot(settings, "settings-window-scans");

    button("openSetupButton")->click();
    EXPECT_TRUE(settings.showSeguePointSetup());
    ASSERT_NE(settings.seguePointSetupSheet(), nullptr);
    EXPECT_TRUE(settings.seguePointSetupSheet()->isVisible());
    EXPECT_EQ(settings.seguePointSetupSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(settings.seguePointSetupSheet()->currentListCount(), 24);
    // "Done" closes the sheet and clears the flag.
    for (QPushButton* each : settings.seguePointSetupSheet()->findChildren<QPushButton*>()) {
        if (each->text() == QStringLiteral("Done")) {
            each->click();
        }
    }
    EXPECT_FALSE(settings.showSeguePointSetup());
    EXPECT_EQ(settings.seguePointSetupSheet(), nullptr);
}

TEST_F(SettingsWindowScans, automaticScanOpensTheSheetWhoseScanOutlivesItAndTheWindowsClose)
{
    auto app = makeApp();
    trimmedSongs(*app, 8);
    SettingsWindow settings(*app);
    settings.setScreenArea([](const QWidget&) { return QRect(); });
    settings.show();

    settings.findChild<QPushButton*>("automaticScanButton")->click();
    EXPECT_TRUE(settings.showAutoSegueScan());
    AutoSegueScanSheet* sheet = settings.autoSegueScanSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The scan is started on the sheet directly, and no events are processed before the close, so
    // it is still under way when its sheet goes.
    sheet->startScan();
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Close")) {
            button->click();
        }
    }
    EXPECT_FALSE(settings.showAutoSegueScan());
    EXPECT_EQ(settings.autoSegueScanSheet(), nullptr);
    settings.close();
    // Unlike the page's own run in the test above, which a close cancels, this scan is still
    // counted as running.
    EXPECT_EQ(settings.maintenance().runningAutomaticSegueScanCount(), 1) << "neither the sheet nor the window stops it";
    ASSERT_TRUE(processEventsUntil([&] { return settings.maintenance().runningAutomaticSegueScanCount() == 0; }, 60000));
    // All eight songs have a segue point, so the scan ran to its end with no window open.
    EXPECT_EQ(settings.maintenance().musicSeguePointCount(), 8);
}

} // namespace
} // namespace kestovane::test
