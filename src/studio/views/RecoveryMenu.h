#pragma once

#include <QPointer>
#include <QToolButton>

#include <functional>

class QAction;
class QMenu;

namespace kestovane {

class AudioPreviewer;
class BroadcastService;
class HotspotManager;
class OnAirSafetyCenter;
class PlayoutEngine;

// The safety banner's "Recovery" pull-down: the actions an operator reaches for when the air goes
// wrong. Every item is always enabled, asks nothing and runs its action once; the menu keeps no
// state and reads the engine and the streaming service when an item is chosen.
//
// "Stop All Audio" silences everything that can sound over air: the log, the pads with the pad
// editor's audition, and the cue player. Main thread only.
class RecoveryMenu final : public QToolButton {
    Q_OBJECT
public:
    struct Services {
        OnAirSafetyCenter& safetyCenter;
        PlayoutEngine& playoutEngine;
        BroadcastService& broadcastService;
        // Left out where the window has none (tests of the log alone).
        HotspotManager* hotspots = nullptr;
        AudioPreviewer* previewer = nullptr;
        // The toolbar's Go Live path, with its guards (the MP3 encoder, the keyring read at
        // start). Left out where there is no toolbar: the selected profile then starts directly.
        std::function<void()> startStream;
    };

    explicit RecoveryMenu(Services services, QWidget* parent = nullptr);

    void stopAllAudio();
    // Marks the item on air to stop the log after it; nothing when no item is current.
    void stopAfterCurrent();
    void restartCurrentItem();
    void jumpToNext();
    // Restarts the active stream, or starts the selected saved profile while idle (through the
    // toolbar's path when given).
    void reconnectStream();
    void restoreSavedQueue();

    // The menu's action titled `title`; null when there is none.
    QAction* action(const QString& title) const;

private:
    Services m_services;
    QMenu* m_menu = nullptr;
};

} // namespace kestovane
