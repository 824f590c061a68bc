#pragma once

#include "platform/views/RoundedPanel.h"
#include "streaming/BroadcastServerConfig.h"

#include <QUuid>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestovane {

class AudioSettings;
class BroadcastingPageActions;
class BroadcastProfileStore;
class BroadcastService;
class ElidedLabel;
class VolumeSliderRow;

// The Broadcasting page's live-status card: Start (Stop while live or connecting), Disconnect,
// Metadata and the service's status line; the last connection error in red when there is one; and
// the on-air monitor row (On and its volume). The server's error text is shown as plain text.
class BroadcastLiveStatusCard : public RoundedPanel {
    Q_OBJECT
public:
    BroadcastLiveStatusCard(BroadcastProfileStore& profiles, BroadcastingPageActions& actions, BroadcastService& service,
        AudioSettings& audio, QWidget* parent = nullptr);

    void setProfile(const QUuid& id);
    void refresh();

    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QPushButton* metadataButton() const { return m_metadata; }
    ElidedLabel* statusLine() const { return m_status; }
    QWidget* errorRow() const { return m_errorRow; }
    QLabel* errorLine() const { return m_error; }
    QCheckBox* monitorCheckBox() const { return m_monitor; }
    VolumeSliderRow* monitorVolume() const { return m_volume; }

private:
    QWidget* makeControls();
    QWidget* makeErrorRow();
    QWidget* makeMonitorRow();
    QWidget* makeVolumeRow();
    void refreshMonitor();
    BroadcastServerConfig drawnProfile() const;

    BroadcastProfileStore& m_profiles;
    BroadcastingPageActions& m_actions;
    BroadcastService& m_service;
    AudioSettings& m_audio;
    QUuid m_id;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_disconnect = nullptr;
    QPushButton* m_metadata = nullptr;
    ElidedLabel* m_status = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
    QCheckBox* m_monitor = nullptr;
    VolumeSliderRow* m_volume = nullptr;
};

} // namespace kestovane
