/*
 * Builds the application's actions once, places them in the menu bar and keeps their titles and
 * enabled state in step with the services. An action either calls the application's commands or a
 * given callback directly, or posts a notification for whichever view handles it. The constructor
 * makes the actions, then connects the change signals, then calls refresh(), which reads the state
 * afresh each time and keeps none of its own. fill() only arranges actions that already exist, so
 * other places can show the same ones.
 */
#include "app/views/AppMenus.h"

#include "app/AppCommands.h"
#include "app/KestovaneApp.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ShownAsWritten.h"
#include "playout/PlayoutEngine.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kestovane {

AppMenus::AppMenus(KestovaneApp& app, std::function<void()> openSettings, std::function<void()> requestQuit,
    QObject* parent)
    : QObject(parent)
    , m_app(app)
{
    AppCommands& commands = app.commands();
    m_settings = makeAction(QStringLiteral("Settings..."), QStringLiteral("Ctrl+,"), std::move(openSettings));
    m_quit = makeAction(QStringLiteral("Quit"), QStringLiteral("Ctrl+Q"), std::move(requestQuit));

    // The lambdas hold a reference to the commands object itself, not to the local name, so they
    // stay valid after the constructor returns, for as long as that object lives.
    m_playOrSkip = makeAction(QStringLiteral("Play"), QStringLiteral("Ctrl+/"), [&commands] { commands.playOrSkip(); });
    m_setSegue = makeAction(QStringLiteral("Set Segue Point and Start Next"), QStringLiteral("Ctrl+Shift+S"),
        [&commands] { commands.setSegueAndStartNext(); });
    m_talkMute = makeAction(QStringLiteral("Mute Talk"), QStringLiteral("Ctrl+T"), [&commands] { commands.toggleTalkMute(); });
    m_programMute = makeAction(QStringLiteral("Mute Program Output"), QStringLiteral("Ctrl+Shift+M"),
        [&commands] { commands.toggleProgramOutputMute(); });
    m_preview = postingAction(QStringLiteral("Preview Selection"), QStringLiteral("Space"),
        NotificationName::previewShortcutRequested, true);
    m_readUpcoming = postingAction(QStringLiteral("Read Upcoming Track"), QStringLiteral("Ctrl+Alt+U"),
        NotificationName::announceUpcomingTrackRequested, false);

    // An empty key string leaves the action without a shortcut. This title is provisional, like
    // the other changing ones, until refresh() runs below.
    m_safetyCenter = makeAction(QStringLiteral("Hide Safety Center"), QString(), [&commands] { commands.toggleSafetyCenterVisibility(); });

    m_feedback = postingAction(QStringLiteral("Submit Feedback"), QStringLiteral("Ctrl+Shift+F"), NotificationName::feedbackRequested, false);

    m_search = postingAction(QStringLiteral("Search Library"), QStringLiteral("Ctrl+F"), NotificationName::librarySearchRequested, true);
    m_scan = postingAction(QStringLiteral("Scan for New Tracks"), QStringLiteral("Ctrl+Shift+R"),
        NotificationName::scanForNewTracksRequested, false);
    m_musicLibrary = postingAction(QStringLiteral("Show Music Library"), QStringLiteral("Ctrl+1"), NotificationName::musicLibraryRequested, true);
    m_imagingLibrary = postingAction(QStringLiteral("Show Imaging Library"), QStringLiteral("Ctrl+2"),
        NotificationName::imagingLibraryRequested, true);
    m_voiceTracks = postingAction(QStringLiteral("Show Voice Tracks"), QStringLiteral("Ctrl+3"),
        NotificationName::voiceTracksLibraryRequested, true);
    m_recordVoiceTrack = postingAction(QStringLiteral("Record Voice Track..."), QString(),
        NotificationName::voiceTrackSheetRequested, false);
    m_savedSegues = postingAction(QStringLiteral("Show Saved Segues"), QStringLiteral("Ctrl+4"),
        NotificationName::savedSeguesLibraryRequested, true);

    PlayoutEngine& engine = app.playoutEngine();
    // The segue item closes shortly before the hand-over: the engine's tick and time signals
    // bring it up to date as the on-air row runs down.
    for (auto signal : {&PlayoutEngine::isPlayingChanged, &PlayoutEngine::currentIndexChanged,
             &PlayoutEngine::currentPlaybackTimeChanged, &PlayoutEngine::currentPlaybackDurationChanged,
             &PlayoutEngine::deckAActiveItemIDChanged, &PlayoutEngine::deckBActiveItemIDChanged}) {
        // Playback time signals arrive here too, so refresh() runs often during play and has to
        // stay cheap. The list above compiles only while its signals share one signature; a signal
        // with other arguments needs its own connect.
        connect(&engine, signal, this, &AppMenus::refresh);
    }
    connect(&engine, &PlayoutEngine::rowsChanged, this, &AppMenus::refresh);
    connect(&engine, &PlayoutEngine::rowsRemoved, this, &AppMenus::refresh);
    connect(&engine, &PlayoutEngine::rowsInserted, this, &AppMenus::refresh);
    AudioSettings& settings = app.audioSettings();
    connect(&settings, &AudioSettings::inputMutedChanged, this, &AppMenus::refresh);
    connect(&settings, &AudioSettings::mainMutedChanged, this, &AppMenus::refresh);
    // The safety center's visibility is a stored preference, so its title follows the key,
    // whichever part of the program changes it.
    UserDefaults::standard().observe(KestovaneApp::kSafetyCenterHiddenKey, this, [this] { refresh(); });
    // The signals report only later changes, so the starting state is read here. It must come
    // after the actions are made: their pointers have no initial value and refresh() uses five of
    // them.
    refresh();
}

// Makes an action owned by this object, not by a menu, so it outlives any menu that shows it. The
// callback must not be empty, as it is called unchecked on each trigger.
QAction* AppMenus::makeAction(const QString& title, const QString& keys, std::function<void()> action)
{
    auto* item = new QAction(shownAsWritten(title), this);
    if (!keys.isEmpty()) {
        item->setShortcut(QKeySequence(keys));
    }
    // The lambda takes no argument, so the checked flag that triggered carries is dropped.
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return item;
}

// Wraps makeAction with a callback that posts the notification, choosing the key-window or the
// application-wide way by forKeyWindow. Name and flag are captured by value because the trigger
// comes long after this call returns.
QAction* AppMenus::postingAction(const QString& title, const QString& keys, const QString& notification, bool forKeyWindow)
{
    return makeAction(title, keys, [notification, forKeyWindow] {
        if (forKeyWindow) {
            AppCommands::postAppNotificationForKeyWindow(notification);
        } else {
            AppCommands::postAppNotification(notification);
        }
    });
}

// The bar owns the menus it makes here, while the actions stay with this object. Each call adds a
// full set of menus, so call it once for a bar.
void AppMenus::fill(QMenuBar& bar)
{
    QMenu* application = bar.addMenu(QStringLiteral("Kestovane"));
    application->addAction(m_settings);
    application->addSeparator();
    application->addAction(m_quit);

    QMenu* playback = bar.addMenu(QStringLiteral("Playback"));
    playback->addActions({m_playOrSkip, m_setSegue});
    playback->addSeparator();
    playback->addActions({m_talkMute, m_programMute});
    playback->addSeparator();
    playback->addActions({m_preview, m_readUpcoming});
    // One more refresh just before the menu opens, for state that moved without one of the
    // connected signals.
    connect(playback, &QMenu::aboutToShow, this, &AppMenus::refresh);

    bar.addMenu(QStringLiteral("View"))->addAction(m_safetyCenter);
    bar.addMenu(QStringLiteral("Support"))->addAction(m_feedback);

    QMenu* library = bar.addMenu(QStringLiteral("Library"));
    library->addActions({m_search, m_scan});
    library->addSeparator();
    library->addActions({m_musicLibrary, m_imagingLibrary, m_voiceTracks, m_recordVoiceTrack, m_savedSegues});
}

void AppMenus::refresh()
{
    const PlayoutEngine& engine = m_app.playoutEngine();
    const AudioSettings& settings = m_app.audioSettings();
    // Only the title changes: the shortcut and the callback stay the same in both states.
    m_playOrSkip->setText(engine.isPlaying() ? QStringLiteral("Next") : QStringLiteral("Play"));
    // Disabling the action also turns off its shortcut, so Ctrl+Shift+S does nothing once the
    // active item has no time left before its end.
    m_setSegue->setEnabled(engine.isActiveItemBeforeEnd());
    // Titles name what the next trigger will do, not the present state: muted input reads "Unmute
    // Talk", and a hidden safety center reads "Show Safety Center".
    m_talkMute->setText(settings.inputMuted() ? QStringLiteral("Unmute Talk") : QStringLiteral("Mute Talk"));
    m_programMute->setText(settings.mainMuted() ? QStringLiteral("Unmute Program Output") : QStringLiteral("Mute Program Output"));
    m_safetyCenter->setText(UserDefaults::standard().boolForKey(KestovaneApp::kSafetyCenterHiddenKey) ? QStringLiteral("Show Safety Center")
                                                                                         : QStringLiteral("Hide Safety Center"));
}

} // namespace kestovane
