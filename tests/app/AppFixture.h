#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "ScriptedAlertService.h"
#include "TestHome.h"

#include "app/AppServiceFactory.h"
#include "app/AppUpdateMonitor.h"
#include "app/KestovaneApp.h"
#include "app/StartupSequence.h"
#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"
#include "streaming/BroadcastService.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ServiceBaseAddress.h"
#include "platform/foundation/UserDefaults.h"
#include "studio/HotspotManager.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace kestovane::test {

// Makes the real services, noting the order, with offline outputs on the test's clock in place of
// the sound server's devices (unless a test gives its own program output).
class RecordingServiceFactory : public AppServiceFactory {
public:
    using ProgramOutputMaker = std::function<std::unique_ptr<AudioOutput>(AudioGraph&)>;

    RecordingServiceFactory(ManualClock& clock, QStringList& made, ProgramOutputMaker programOutput = {})
        : m_clock(clock)
        , m_made(made)
        , m_programOutput(std::move(programOutput))
    {
    }

    std::unique_ptr<MusicLibraryManager> makeMusicLibraryManager() override
    {
        return noted("MusicLibraryManager", AppServiceFactory::makeMusicLibraryManager());
    }
    std::unique_ptr<ImagingManager> makeImagingManager() override
    {
        return noted("ImagingManager", AppServiceFactory::makeImagingManager());
    }
    std::unique_ptr<AudioPreviewer> makePreviewer() override
    {
        AudioPreviewer::Options options;
        options.makeOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, m_clock); };
        return noted("AudioPreviewer", std::make_unique<AudioPreviewer>(options));
    }
    std::unique_ptr<MicrophoneService> makeMicrophoneService() override
    {
        return noted("MicrophoneService", AppServiceFactory::makeMicrophoneService());
    }
    std::unique_ptr<RecordingService> makeRecordingService() override
    {
        return noted("RecordingService", AppServiceFactory::makeRecordingService());
    }
    std::unique_ptr<BroadcastService> makeBroadcastService() override
    {
        return noted("BroadcastService", AppServiceFactory::makeBroadcastService());
    }
    std::unique_ptr<VoiceTrackManager> makeVoiceTrackManager() override
    {
        return noted("VoiceTrackManager", AppServiceFactory::makeVoiceTrackManager());
    }
    std::unique_ptr<VoiceTrackRecorder> makeVoiceTrackRecorder() override
    {
        return noted("VoiceTrackRecorder", AppServiceFactory::makeVoiceTrackRecorder());
    }
    std::unique_ptr<AudioSettings> makeAudioSettings() override
    {
        return noted("AudioSettings", AppServiceFactory::makeAudioSettings());
    }
    std::unique_ptr<PlayoutEngine> makePlayoutEngine() override
    {
        return noted("PlayoutEngine", AppServiceFactory::makePlayoutEngine());
    }
    std::unique_ptr<HotspotManager> makeHotspotManager() override
    {
        HotspotManager::Options options;
        options.makeOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, m_clock); };
        return noted("HotspotManager", std::make_unique<HotspotManager>(options));
    }
    std::unique_ptr<AppUpdateMonitor> makeUpdateMonitor() override
    {
        return noted("AppUpdateMonitor", AppServiceFactory::makeUpdateMonitor());
    }
    std::unique_ptr<AudioOutput> makeProgramOutput(AudioGraph& graph) override
    {
        m_made.append(QStringLiteral("ProgramOutput"));
        if (m_programOutput) {
            return m_programOutput(graph);
        }
        return std::make_unique<OfflineAudioOutput>(graph, m_clock);
    }

private:
    template<class T>
    std::unique_ptr<T> noted(const char* name, std::unique_ptr<T> service)
    {
        m_made.append(QString::fromLatin1(name));
        return service;
    }

    ManualClock& m_clock;
    QStringList& m_made;
    ProgramOutputMaker m_programOutput;
};

// Saves bookmarks of these paths as the list key's value: the bytes of a JSON array of Base64 texts.
inline void storeBookmarkList(const QString& key, const QStringList& paths)
{
    QJsonArray elements;
    for (const QString& path : paths) {
        elements.append(QString::fromLatin1(Bookmarks::create(QUrl::fromLocalFile(path)).value().toBase64()));
    }
    UserDefaults::standard().setData(key, QJsonDocument(elements).toJson(QJsonDocument::Compact));
}

inline void storeBookmark(const QString& key, const QString& path)
{
    UserDefaults::standard().setData(key, Bookmarks::create(QUrl::fromLocalFile(path)).value());
}

// Lets the start-up's file-system checks, which run on a worker, come back to the main thread.
inline void settleLocationChecks(const StartupSequence& sequence)
{
    QElapsedTimer waited;
    waited.start();
    while (sequence.isCollectingLocations() && waited.elapsed() < 5000) {
        QThread::msleep(1);
        processEvents();
    }
    processEvents();
}

// A fresh home, the manual clock, scripted alerts and an application made of recorded services.
class AppTest : public KestovaneTest {
protected:
    // Tests reach no network: the product's web service (the About and Help pages' requests) is a
    // loopback port nothing listens on, unless a test serves one there itself. A request to the
    // real address would be looked up on the network, and a lookup still under way as the test
    // program ends crashes it on its way out.
    AppTest()
    {
        UserDefaults::standard().setString(QString::fromLatin1(kWebServiceBaseURLKey), QStringLiteral("http://127.0.0.1:9"));
    }

    std::unique_ptr<KestovaneApp> makeApp(RecordingServiceFactory::ProgramOutputMaker programOutput = {})
    {
        return std::make_unique<KestovaneApp>(std::make_unique<RecordingServiceFactory>(clock, made, std::move(programOutput)));
    }

    // Runs a start-up that finds nothing to do through to the main content.
    void completeStartup(KestovaneApp& app)
    {
        app.startStartupSequenceIfNeeded();
        settleLocationChecks(app.startupSequence());
        // A saved folder is really imported: its walk answers from a worker.
        QElapsedTimer waited;
        waited.start();
        while (app.libraryManager().isImporting() && waited.elapsed() < 5000) {
            QThread::msleep(1);
            processEvents();
        }
        clock.advance(StartupSequence::kMinimumDuration + StartupSequence::kPollInterval);
    }

    // A later start's home: a saved music folder whose two songs an earlier run imported and
    // cached.
    void importTwoSongsForALaterStart()
    {
        const QString music = home.file(QStringLiteral("Music"));
        ASSERT_TRUE(QDir().mkpath(music));
        for (const QString& name : {QStringLiteral("one.wav"), QStringLiteral("two.wav")}) {
            ASSERT_TRUE(writeFloatWav(music + QLatin1Char('/') + name, 8000, generateFrames(800, [](std::int64_t, int) { return 0.1f; })));
        }
        storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {music});
        auto first = makeApp();
        first->acceptEarlyDevelopmentNotice();
        alerts->scriptedButtons.push_back(QStringLiteral("OK"));
        completeStartup(*first);
        ASSERT_EQ(first->libraryManager().songs().size(), 2);
        first->libraryManager().flushPendingSaves();
    }

    // A song row of one second at a steady level, written to the home folder as "<title>.wav".
    PlayoutItem oneSecondSongRow(const QString& title, const QString& artist)
    {
        const QString path = home.file(title + QStringLiteral(".wav"));
        EXPECT_TRUE(writeFloatWav(path, 48000, generateFrames(48000, [](std::int64_t, int) { return 0.2f; })));
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(path);
        row.title = title;
        row.artist = artist;
        row.duration = QStringLiteral("0:01");
        return row;
    }

    ScriptedAlerts alerts;
    QStringList made;
};

} // namespace kestovane::test
