// The studio tools together in the running application, in real time on a private sound server
// with two null sinks (the default output, and the cue output named in the preview settings): a
// pad fired from a library drop, the safety banner's auto-advance over a silent item, a segue
// saved from the log and heard on the cue output, and "Stop All Audio" silencing everything.

#include "../platform/audio/FloatWavWriter.h"
#include "AppFixture.h"
#include "PulseDaemonFixture.h"
#include "Screenshot.h"
#include "ToneListener.h"

#include "app/views/AppMenus.h"
#include "app/views/ContentView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "library/views/SavedSegueListModel.h"
#include "library/views/SavedSeguesLibraryView.h"
#include "library/views/SongTableModel.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/views/ElidedLabel.h"
#include "playout/SavedSegueStore.h"
#include "playout/engine/Decks.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"
#include "playout/views/SavedSegueSaveSheet.h"
#include "platform/views/TintedButton.h"
#include "streaming/ProgramOutputCaptureSink.h"
#include "studio/OnAirSafetyCenter.h"
#include "studio/views/HotspotPad.h"
#include "studio/views/HotspotsView.h"
#include "studio/views/OnAirSafetyCenterView.h"
#include "studio/views/OnAirStrip.h"
#include "studio/views/PreflightPopover.h"
#include "studio/views/RecoveryMenu.h"
#include "studio/views/StripCapsuleLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kestovane::test {
namespace {

struct ToneSong {
    const char* file;
    const char* title; // untagged files are listed by their names
    double frequency; // 0: silence
    double seconds;
};

// Sorted by artist, as the music tab lists them.
const std::array<ToneSong, 6> kStudioToolsSongs{{
    {"Alpha Artist - Song A.wav", "Alpha Artist - Song A", 440, 9},
    {"Bravo Artist - Song B.wav", "Bravo Artist - Song B", 660, 40},
    {"Charlie Artist - Song C.wav", "Charlie Artist - Song C", 990, 20},
    {"Delta Artist - Song D.wav", "Delta Artist - Song D", 1320, 20},
    {"Echo Artist - Silence.wav", "Echo Artist - Silence", 0, 10},
    {"Foxtrot Artist - Pad Jingle.wav", "Foxtrot Artist - Pad Jingle", 1760, 30},
}};
enum Tone { toneA = 1 << 0, toneB = 1 << 1, toneC = 1 << 2, toneD = 1 << 3, tonePad = 1 << 5 };

QList<double> studioToolsSongFrequencies()
{
    QList<double> frequencies;
    for (const ToneSong& song : kStudioToolsSongs) {
        frequencies.append(song.frequency > 0 ? song.frequency : 100.0);
    }
    return frequencies;
}

// Counts the program mix blocks handed to the stream's sinks, and the loudest pad tone among them.
class PadCountingSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        const float* const* channels = buffer.floatChannelData();
        const int frames = buffer.frameLength();
        if (!channels || frames <= 0) {
            return;
        }
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * kStudioToolsSongs[5].frequency / buffer.format().sampleRate);
        double previous = 0, beforePrevious = 0;
        for (int i = 0; i < frames; ++i) {
            const double current = channels[0][std::size_t(i) * buffer.stride()] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / frames;
        std::lock_guard lock(m_mutex);
        ++m_blocks;
        m_loudestPad = std::max(m_loudestPad, amplitude);
    }
    int blocks() const { std::lock_guard lock(m_mutex); return m_blocks; }
    double loudestPad() const { std::lock_guard lock(m_mutex); return m_loudestPad; }

private:
    mutable std::mutex m_mutex;
    int m_blocks = 0;
    double m_loudestPad = 0;
};

class StudioToolsEndToEndTest : public DefaultPulseServerTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("cue_sink"), QStringLiteral("Cue Output")}};
    }
    QString writeMusicFolder()
    {
        const QString folder = home.file(QStringLiteral("Music"));
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const ToneSong& song : kStudioToolsSongs) {
            const double frequency = song.frequency;
            EXPECT_TRUE(writeGeneratedWav(folder + QLatin1Char('/') + QString::fromUtf8(song.file), 44100, song.seconds,
                [frequency](std::int64_t n, int) {
                    return frequency > 0 ? float(0.4 * std::sin(2.0 * std::numbers::pi * frequency * double(n) / 44100.0)) : 0.0f;
                }));
        }
        return folder;
    }

    // Waits while the application runs, for the given real seconds.
    void play(double seconds) { waitUntil([] { return false; }, seconds); }

    // How long what the output has rendered takes to be heard: its own figure, read now.
    static double latencySeconds(const AudioOutput* output)
    {
        const auto* device = dynamic_cast<const DeviceAudioOutput*>(output);
        EXPECT_TRUE(device && device->graph()) << "not playing on a device";
        return device && device->graph() ? double(device->latencyFrames()) / device->graph()->sampleRate() : 0.0;
    }

    // The windows heard from `silentAt` on that carry a tone: when, after `stoppedAt`, and which.
    static std::string soundingAfter(const ToneListener& listener, double stoppedAt, double silentAt)
    {
        std::string sounding;
        for (const ToneListener::Window& window : listener.windowsSince(silentAt)) {
            if (window.tones != 0) {
                sounding += QStringLiteral("%1 s: tones %2; ").arg(window.heardAt - stoppedAt, 0, 'f', 3).arg(window.tones).toStdString();
            }
        }
        return sounding;
    }

    int rowOf(QTableView* table, const QString& title) const
    {
        const auto* model = static_cast<SongTableModel*>(table->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            if (const auto song = model->songAt(row); song && song->title == title) {
                return row;
            }
        }
        return -1;
    }
    QPoint rowCentre(QTableView* table, int row) const { return table->visualRect(table->model()->index(row, 0)).center(); }

    int logRowOf(const PlayoutEngine& engine, const QString& title, int from = 0) const
    {
        for (int row = from; row < engine.items().size(); ++row) {
            if (engine.items().at(row).title == title) {
                return row;
            }
        }
        return -1;
    }
    QString currentTitle(const PlayoutEngine& engine) const
    {
        const auto index = engine.currentIndex();
        return index && *index < engine.items().size() ? engine.items().at(*index).title : QString();
    }

    ScriptedAlerts alerts;
};

TEST_F(StudioToolsEndToEndTest, PadsBannerStripAndSavedSeguesWorkTogetherOnAir)
{
    const QString music = writeMusicFolder();
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {music});
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    UserDefaults::standard().setString(QStringLiteral("previewDeviceUID"), QStringLiteral("cue_sink"));
    ToneListener mainSink(daemon.address(), QStringLiteral("main_sink"), studioToolsSongFrequencies());
    ToneListener cueSink(daemon.address(), QStringLiteral("cue_sink"), studioToolsSongFrequencies());
    ASSERT_TRUE(mainSink.started() && cueSink.started());

    auto app = std::make_unique<KestovaneApp>();
    auto sink = std::make_shared<PadCountingSink>();
    app->broadcastService().addProgramOutputSink(sink);
    MainWindow window(*app);
    window.resize(1400, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    app->acceptEarlyDevelopmentNotice();
    ContentView* content = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The start-up's report of what it imported is acknowledged.
        while (!alerts->pending.empty()) {
            alerts->answerPending(alerts->pending.front().request.buttons.value(0));
        }
        auto* page = qobject_cast<MainAppView*>(window.currentPage());
        content = page ? page->contentView() : nullptr;
        return content && !app->isRunningStartupSequence() && !app->libraryManager().isImporting()
            && app->libraryManager().songs().size() == kStudioToolsSongs.size();
    }, 60)) << app->libraryManager().songs().size() << " songs, " << alerts->presented.size() << " alerts, start-up running "
              << app->isRunningStartupSequence() << ", page " << (window.currentPage() ? window.currentPage()->metaObject()->className() : "none");
    auto* tab = content->findChild<MusicTabView*>();
    ASSERT_NE(tab, nullptr);
    QTableView* table = tab->table();
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == int(kStudioToolsSongs.size()); }, 10));
    PlayoutEngine& engine = app->playoutEngine();
    HotspotManager& pads = app->hotspotManager();

    // 1. The music tab's drag data for the jingle, dropped on pad 1; a click fires it over the
    //    default output, and the program mix never carries it.
    std::unique_ptr<QMimeData> dragged;
    tab->setDragRunner([&](std::unique_ptr<QMimeData> data, QWidget*) { dragged = std::move(data); });
    const QPoint jingle = rowCentre(table, rowOf(table, kStudioToolsSongs[5].title));
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, jingle);
    QMouseEvent move(QEvent::MouseMove, jingle + QPoint(40, 0), table->viewport()->mapToGlobal(jingle + QPoint(40, 0)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, jingle);
    ASSERT_GE(rowOf(table, kStudioToolsSongs[5].title), 0);
    ASSERT_TRUE(dragged) << "the drag did not start";
    HotspotPad* pad = content->hotspotsView()->pads().at(0);
    const QPointF onPad = QRectF(pad->rect()).center();
    QDragEnterEvent enter(onPad.toPoint(), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pad, &enter);
    QDropEvent drop(onPad, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pad, &drop);
    ASSERT_TRUE(waitUntil([&] { return pads.padSlots().at(0).url.has_value(); }));
    EXPECT_EQ(pads.padSlots().at(0).title, kStudioToolsSongs[5].title);
    const int blocksBefore = sink->blocks();
    std::size_t from = mainSink.windowCount();
    QTest::mouseClick(content->hotspotsView()->pads().at(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return mainSink.windowsHearing(tonePad, from) >= 10; }, 10)) << "the pad is not heard";
    // The mix hands its blocks on in runs of several: wait for the next run rather than read it
    // at one instant.
    EXPECT_TRUE(waitUntil([&] { return sink->blocks() > blocksBefore + 10; }, 10)) << "the program mix runs";
    EXPECT_LT(sink->loudestPad(), 0.005) << "the pad reached the program mix";
    EXPECT_EQ(cueSink.windowsHearing(tonePad, 0), 0);
    pads.stop(pads.padSlots().at(0).id);

    // 2. A, the silent file, B, C and D, each clicked and added with Ctrl+Return.
    for (const char* title : {kStudioToolsSongs[0].title, kStudioToolsSongs[4].title, kStudioToolsSongs[1].title, kStudioToolsSongs[2].title, kStudioToolsSongs[3].title}) {
        const int before = int(engine.items().size());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(table, rowOf(table, title)));
        QTest::keyClick(tab, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return engine.items().size() == before + 1; })) << title;
    }
    auto* banner = content->findChild<OnAirSafetyCenterView*>();
    ASSERT_NE(banner, nullptr);
    banner->preflightButton()->click();
    PreflightPopover* popover = banner->preflightPopover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->checkRows().size(), 11);
    popover->silenceChoice("5s")->click();
    popover->autoAdvanceBox()->click();
    popover->close();
    EXPECT_EQ(content->safetyCenter().silenceThresholdSeconds(), 5.0);
    EXPECT_TRUE(content->safetyCenter().autoAdvanceEnabled());
    banner->hideButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !banner->isVisible(); }, 2));
    EXPECT_EQ(window.menus().safetyCenterAction()->text(), "Show Safety Center");

    double silenceStartedAt = -1;
    double bStartedAt = -1;
    int advances = 0;
    // Played rows leave the log, so the item on air is followed by its title.
    const auto noteStarts = [&] {
        const QString title = currentTitle(engine);
        if (title == kStudioToolsSongs[4].title && silenceStartedAt < 0) {
            silenceStartedAt = clock.monotonicSeconds();
        }
        if (title == kStudioToolsSongs[1].title && bStartedAt < 0) {
            bStartedAt = clock.monotonicSeconds();
        }
    };
    QObject::connect(&content->safetyCenter(), &OnAirSafetyCenter::isDeadAirDetectedChanged, &window,
        [&] { advances += content->safetyCenter().isDeadAirDetected() ? 1 : 0; });
    content->logPane()->header().playStopButton()->click();
    auto* strip = content->findChild<OnAirStrip*>(QStringLiteral("onAirStrip"));
    ASSERT_NE(strip, nullptr);
    auto* stripTitle = strip->findChild<ElidedLabel*>(QStringLiteral("title"));
    auto* remaining = strip->findChild<QLabel*>(QStringLiteral("remainingClock"));
    ASSERT_TRUE(stripTitle && remaining);
    ASSERT_TRUE(waitUntil([&] { return stripTitle->text() == kStudioToolsSongs[0].title; }, 5)) << stripTitle->text().toStdString();
    const QList<StripCapsuleLabel*> badges = strip->findChildren<StripCapsuleLabel*>();
    EXPECT_TRUE(std::any_of(badges.begin(), badges.end(), [](StripCapsuleLabel* badge) { return badge->text() == "ON AIR" && badge->isVisible(); }));
    play(1.0);
    const QString remainingEarly = remaining->text();
    play(1.5);
    const QString remainingLater = remaining->text();
    EXPECT_LT(remainingLater, remainingEarly) << remainingEarly.toStdString() << " then " << remainingLater.toStdString();
    saveScreenshot(window, QStringLiteral("studio-tools-on-air"));

    ASSERT_TRUE(waitUntil([&] {
        noteStarts();
        return bStartedAt > 0;
    }, 30)) << "the silent item was not skipped: " << currentTitle(engine).toStdString();
    ASSERT_GT(silenceStartedAt, 0);
    EXPECT_NEAR(bStartedAt - silenceStartedAt, 5.0, 1.5);
    play(2.0);
    EXPECT_EQ(currentTitle(engine), kStudioToolsSongs[1].title);
    EXPECT_EQ(advances, 1);

    // 3. C and D saved as a segue from the log's row menu; the tab lists it on top, selected.
    PlayoutLogView& log = *content->logPane();
    const int rowC = logRowOf(engine, kStudioToolsSongs[2].title);
    const int rowD = logRowOf(engine, kStudioToolsSongs[3].title);
    ASSERT_TRUE(rowC >= 0 && rowD >= 0);
    const QPoint onC = log.list().entryRect(engine.items().at(rowC).id).center();
    QTest::mouseClick(log.list().viewport(), Qt::LeftButton, {}, onC);
    log.selection().selectItem(engine.items().at(rowD).id, false, true); // Ctrl+click
    std::unique_ptr<QMenu> rowMenu = log.rowContextMenu(rowC);
    QAction* saveSelected = nullptr;
    for (QAction* action : rowMenu->actions()) {
        saveSelected = action->text() == "Save Selected as Segue" ? action : saveSelected;
    }
    ASSERT_NE(saveSelected, nullptr);
    saveSelected->trigger();
    ASSERT_NE(log.saveSegueSheet(), nullptr);
    log.saveSegueSheet()->saveButton()->click();
    LibraryView* library = content->libraryView();
    ASSERT_TRUE(waitUntil([&] { return library->tabButton(LibraryTab::savedSegues) && library->tabButton(LibraryTab::savedSegues)->isVisible(); }, 5));
    QTest::mouseClick(library->tabButton(LibraryTab::savedSegues), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return library->savedSeguesTab() && library->savedSeguesTab()->isVisible(); }, 5));
    SavedSeguesLibraryView* segues = library->savedSeguesTab();
    SavedSeguesLibraryModel& segueModel = segues->model();
    ASSERT_FALSE(segueModel.segues().isEmpty());
    EXPECT_EQ(segueModel.segues().first().name, QStringLiteral("%1 > %2").arg(kStudioToolsSongs[2].title, kStudioToolsSongs[3].title));
    EXPECT_EQ(segueModel.selectedID(), segueModel.segues().first().id);

    window.activateWindow(); // the save sheet had the keyboard
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    from = cueSink.windowCount();
    const std::size_t mainFrom = mainSink.windowCount();
    QTest::mouseClick(segues->list()->viewport(), Qt::LeftButton, {}, segues->list()->visualRect(segues->cards()->index(0)).center());
    segues->setFocus(Qt::MouseFocusReason); // a click on the tab: the search field lets go of the keyboard
    QTest::keyClick(segues, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return segueModel.isPreviewing(); }, 2));
    ASSERT_TRUE(waitUntil([&] { return cueSink.windowsHearing(toneC, from) >= 10; }, 10)) << "C is not heard on the cue output";
    EXPECT_EQ(mainSink.windowsHearing(toneC, mainFrom), 0) << "the preview reached the default output";
    saveScreenshot(window, QStringLiteral("studio-tools-saved-segue"));
    const int logSize = int(engine.items().size());
    QTest::keyClick(segues, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        // The log already holds both songs: the add-to-log rules ask, and the operator adds anyway.
        while (!alerts->pending.empty()) {
            alerts->answerPending(QStringLiteral("Add Anyway"));
        }
        return engine.items().size() == logSize + 2;
    }, 2)) << alerts->presented.size() << " alerts: " << (alerts->presented.isEmpty() ? "" : qPrintable(alerts->presented.last().request.title));
    EXPECT_EQ(engine.items().at(logSize).title, kStudioToolsSongs[2].title);
    EXPECT_EQ(engine.items().at(logSize + 1).title, kStudioToolsSongs[3].title);
    EXPECT_EQ(engine.items().at(logSize).status, PlayoutItem::PlayoutStatus::queued);

    // 4. The banner back from the View menu; with B, a pad and the preview sounding, "Stop All
    //    Audio" leaves both outputs silent once what they had rendered before it has been heard:
    //    each output's own latency, read from it at the stop, and the players' de-click fades.
    window.menus().safetyCenterAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }, 2));
    QTest::mouseClick(content->hotspotsView()->pads().at(0), Qt::LeftButton);
    if (!segueModel.isPreviewing()) {
        segueModel.togglePreview();
    }
    from = mainSink.windowCount();
    std::size_t cueFrom = cueSink.windowCount();
    ASSERT_TRUE(waitUntil([&] {
        return mainSink.windowsHearing(toneB, from) >= 5 && mainSink.windowsHearing(tonePad, from) >= 5 && cueSink.windowCount() > cueFrom + 5
            && cueSink.heard().back() != 0;
    }, 10));
    banner->recoveryMenu()->action("Stop All Audio")->trigger();
    const double stoppedAt = AudioCaptureStream::monotonicSeconds();
    // A window that begins later than this hears nothing rendered before the stop, nor the
    // players' de-click fades; one window more for the two estimates of when a frame is heard
    // (the output's and the monitor's, each from the server's latency figures).
    const auto silentFrom = [stoppedAt](double latency) {
        return stoppedAt + latency + Decks::kShortestDeclick + ToneListener::kWindowSeconds;
    };
    const double mainSilentAt = silentFrom(std::max(latencySeconds(app->programOutput()), latencySeconds(pads.output())));
    const double cueSilentAt = silentFrom(latencySeconds(app->previewer().output()));
    ASSERT_TRUE(waitUntil([&] {
        return mainSink.windowsSince(mainSilentAt).size() >= 20 && cueSink.windowsSince(cueSilentAt).size() >= 20;
    }, 10)) << "the monitors stopped delivering";
    EXPECT_EQ(soundingAfter(mainSink, stoppedAt, mainSilentAt), "") << "main output";
    EXPECT_EQ(soundingAfter(cueSink, stoppedAt, cueSilentAt), "") << "cue output";
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(pads.playingSlotIDs().isEmpty());
    EXPECT_FALSE(app->previewer().isPlaying());
}

} // namespace
} // namespace kestovane::test
