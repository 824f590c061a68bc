/*
 * Carries out menu commands by calling services fetched from the application object at each call,
 * or by posting notifications. Only a reference to that object is held, so it must outlive the
 * commands.
 */
#include "app/AppCommands.h"

#include "app/KestovaneApp.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PersistLiveSeguePoint.h"
#include "playout/PlayoutEngine.h"

#include <QApplication>

namespace kestovane {

// The beep is a replaceable function, set here so that it can be called before any setBeep().
AppCommands::AppCommands(KestovaneApp& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_beep([] { QApplication::beep(); })
{
}

void AppCommands::playOrSkip()
{
    PlayoutEngine& engine = m_app.playoutEngine();
    if (engine.isPlaying()) {
        engine.skipToNext();
    } else {
        engine.play();
    }
}

void AppCommands::setSegueAndStartNext()
{
    const std::optional<PlayoutEngine::LiveSeguePointResult> result = m_app.playoutEngine().markLiveSeguePoint();
    // Without a marked point there is nothing to persist, so the library and imaging managers are
    // left alone.
    if (!result) {
        m_beep();
        return;
    }
    persistLiveSeguePoint(*result, m_app.libraryManager(), m_app.imagingManager());
}

void AppCommands::toggleTalkMute()
{
    AudioSettings& settings = m_app.audioSettings();
    // The new state is derived from the setting itself, so a change made elsewhere is respected.
    settings.setInputMuted(!settings.inputMuted());
}

void AppCommands::toggleProgramOutputMute()
{
    AudioSettings& settings = m_app.audioSettings();
    settings.setMainMuted(!settings.mainMuted());
}

void AppCommands::toggleSafetyCenterVisibility()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(KestovaneApp::kSafetyCenterHiddenKey, !defaults.boolForKey(KestovaneApp::kSafetyCenterHiddenKey));
}

void AppCommands::postAppNotification(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

void AppCommands::postAppNotificationForKeyWindow(const QString& name)
{
    NotificationCenter::defaultCenter().post(name, QApplication::activeWindow());
}

} // namespace kestovane
