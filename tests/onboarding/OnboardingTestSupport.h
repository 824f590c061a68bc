#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "EventLoopWait.h"
#include "ScriptedFolderPanel.h"
#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "onboarding/OnboardingWizardModel.h"
#include "onboarding/views/KestovaneOnboardingView.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QObject>
#include <QPushButton>
#include <QFileInfo>

#include <memory>

namespace kestovane::test {

// Receives the web addresses the application asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// The wizard on real libraries in a temporary home, its folder panel scripted.
class OnboardingTest : public KestovaneTest {
protected:
    // A folder holding a tiny audio file for each relative path.
    QString audioFolder(const QString& name, const QStringList& files)
    {
        const QString folder = home.file(name);
        QDir().mkpath(folder);
        for (const QString& file : files) {
            const QString path = folder + QLatin1Char('/') + file;
            QDir().mkpath(QFileInfo(path).absolutePath());
            EXPECT_TRUE(writeFloatWav(path, 8000, generateFrames(400, [](std::int64_t, int) { return 0.1f; })));
        }
        return folder;
    }

    KestovaneOnboardingView& makeWizard()
    {
        wizard = std::make_unique<KestovaneOnboardingView>(music, imaging, audioSettings, [this] { ++finished; });
        wizard->resize(1200, 820);
        return *wizard;
    }

    OnboardingWizardModel& model() { return wizard->model(); }

    void addMusic(const QString& folder)
    {
        folders.choose(folder);
        wizard->addMusicFolderButton()->click();
        EXPECT_TRUE(processEventsUntil([&] { return !music.isImporting(); }));
    }

    // Adds an imaging folder and lets its category check and any import come back.
    void addImaging(const QString& folder)
    {
        folders.choose(folder);
        wizard->addImagingFolderButton()->click();
        imaging.waitForBackgroundWork();
    }

    void goToStep(int step)
    {
        while (model().step() < step) {
            model().goForward();
        }
    }

    static UserDefaults& defaults() { return UserDefaults::standard(); }

    ScriptedFolders folders;
    MusicLibraryManager music;
    ImagingManager imaging;
    AudioSettings audioSettings;
    std::unique_ptr<KestovaneOnboardingView> wizard;
    int finished = 0;
};

} // namespace kestovane::test
