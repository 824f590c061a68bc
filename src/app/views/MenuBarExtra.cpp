/*
 * Builds one menu from a shared mute action and two disabled caption lines, and hangs it on a
 * system tray icon when the desktop offers a tray. Changes of the mute setting and of the
 * streaming state both lead to refresh(), which updates the captions and, given a tray, its icon
 * and tooltip. The menu is made either way.
 */
#include "app/views/MenuBarExtra.h"

#include "audio/AudioSettings.h"
#include "streaming/BroadcastService.h"
#include "platform/views/SymbolIcons.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kestovane {

MenuBarExtra::MenuBarExtra(AudioSettings& settings, const BroadcastService& broadcast, QAction* muteAction, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_broadcast(broadcast)
    , m_menu(new QMenu)
{
    m_menu->addAction(muteAction);
    m_menu->addSeparator();
    m_outputCaption = m_menu->addAction(QString());
    m_outputCaption->setEnabled(false);
    m_broadcastCaption = m_menu->addAction(QStringLiteral("Broadcast signal is not interrupted"));
    m_broadcastCaption->setEnabled(false);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_menu);
    }
    connect(&settings, &AudioSettings::mainMutedChanged, this, &MenuBarExtra::refresh);
    connect(&broadcast, &BroadcastService::isStreamingChanged, this, &MenuBarExtra::refresh);
    // The captions must exist before this first call, and it gives the tray its icon before
    // show(), since Qt has nothing to draw without one.
    refresh();
    if (m_tray) {
        m_tray->show();
    }
}

MenuBarExtra::~MenuBarExtra()
{
    // setContextMenu() does not take ownership and the menu has no parent, so both are deleted
    // here, the tray first because it still points at the menu.
    delete m_tray;
    delete m_menu;
}

QString MenuBarExtra::labelTitle() const
{
    return m_settings.mainMuted() ? QStringLiteral("Program Muted") : QStringLiteral("Program Output");
}

QString MenuBarExtra::labelSymbol() const
{
    return m_settings.mainMuted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

void MenuBarExtra::refresh()
{
    m_outputCaption->setText(m_settings.mainMuted() ? QStringLiteral("Local program output is muted")
                                                    : QStringLiteral("Local program output is live"));
    // Without a live stream there is no broadcast signal to speak of.
    m_broadcastCaption->setVisible(m_broadcast.isStreaming());
    if (m_tray) {
        m_tray->setIcon(SymbolIcons::icon(labelSymbol(), Qt::white, QSize(22, 22)));
        m_tray->setToolTip(labelTitle());
    }
}

} // namespace kestovane
