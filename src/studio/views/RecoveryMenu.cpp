/*
 * Fills a tool button's menu with emergency actions and passes each one to the playout engine, the
 * streaming service or the cue players. The slots are public, so they can run without the menu,
 * and each checks for itself what it needs. The services are held as references and plain
 * pointers, so they must outlive the button.
 */
#include "studio/views/RecoveryMenu.h"

#include "audio/AudioPreviewer.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/PlayoutSchedule.h"
#include "streaming/BroadcastService.h"
#include "studio/HotspotManager.h"
#include "studio/OnAirSafetyCenter.h"

#include <QMenu>

namespace kestovane {

RecoveryMenu::RecoveryMenu(Services services, QWidget* parent)
    : QToolButton(parent), m_services(services), m_menu(new QMenu(this))
{
    setText(QStringLiteral("Recovery"));
    setIcon(SymbolIcons::icon(QStringLiteral("cross.case"), namedColor(NamedColor::primaryLabel), QSize(14, 14)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu at once; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);

    const auto add = [this](const QString& title, void (RecoveryMenu::*run)()) {
        m_menu->addAction(title, this, run);
    };
    add(QStringLiteral("Stop All Audio"), &RecoveryMenu::stopAllAudio);
    add(QStringLiteral("Stop After Current"), &RecoveryMenu::stopAfterCurrent);
    add(QStringLiteral("Restart Current Item"), &RecoveryMenu::restartCurrentItem);
    add(QStringLiteral("Jump to Next"), &RecoveryMenu::jumpToNext);
    m_menu->addSeparator();
    add(QStringLiteral("Reconnect Stream"), &RecoveryMenu::reconnectStream);
    add(QStringLiteral("Restore Saved Queue"), &RecoveryMenu::restoreSavedQueue);
}

QAction* RecoveryMenu::action(const QString& title) const
{
    for (QAction* item : m_menu->actions()) {
        if (item->text() == title) {
            return item;
        }
    }
    return nullptr;
}

// Every player is silenced before any bookkeeping: the cue players' stops cost next to nothing,
// and the log's stop hands its players' de-click ramps to the audio thread before it saves and
// redraws. Nothing here waits for a fade on the main thread.
void RecoveryMenu::stopAllAudio()
{
    if (m_services.previewer) {
        m_services.previewer->stop();
    }
    // The optional players are null where the window has none; the engine is a reference and is
    // stopped in either case.
    if (m_services.hotspots) {
        m_services.hotspots->stopAll();
    }
    m_services.playoutEngine.stop();
}

void RecoveryMenu::stopAfterCurrent()
{
    const PlayoutEngine& engine = m_services.playoutEngine;
    const std::optional<int> index = engine.currentIndex();
    // The index is checked against the list before use: with five items, 5 is turned away like a
    // missing index, and nothing is marked.
    if (!index || *index < 0 || *index >= engine.items().size()) {
        return;
    }
    m_services.playoutEngine.setStopAfter(true, *index);
}

void RecoveryMenu::restartCurrentItem()
{
    m_services.playoutEngine.schedule().seek(0.0);
}

void RecoveryMenu::jumpToNext()
{
    m_services.playoutEngine.skipToNext();
}

void RecoveryMenu::reconnectStream()
{
    BroadcastService& broadcast = m_services.broadcastService;
    // A connection attempt counts as active too, so choosing the item then does not start a second
    // stream beside it.
    if (broadcast.isStreaming() || broadcast.isConnecting()) {
        broadcast.reconnectStream();
        return;
    }
    // Preferred over the direct start below, which would bypass the guards of the caller's own
    // path.
    if (m_services.startStream) {
        m_services.startStream();
        return;
    }
    // Without a selected profile there is nothing to start, and the choice has no effect.
    if (const auto config = m_services.safetyCenter.selectedStreamConfig()) {
        broadcast.startStreaming(*config);
    }
}

void RecoveryMenu::restoreSavedQueue()
{
    // The result is not shown: without a readable snapshot nothing changes.
    m_services.playoutEngine.persistence().restoreFromSafetySnapshot();
}

} // namespace kestovane
