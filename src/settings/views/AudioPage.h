#pragma once

#include "settings/AudioRoutingPresenter.h"

#include <QWidget>

class QPushButton;

namespace kestovane {

class AudioEngine;
class AudioRoutingCard;
class RoundedPanel;

// The settings window's Audio page: the "Audio Routing" card, the microphone cards and the
// "Refresh Devices" link at the trailing edge. It keeps no state: the cards show AudioSettings
// and the engine's device lists, and write to the settings at once.
//
// Main thread only.
class AudioPage final : public QWidget {
    Q_OBJECT
public:
    AudioPage(AudioSettings& settings, AudioEngine& engine, AudioPreviewer* previewer,
        AudioRoutingPresenter::ApplyMicrophoneSettings applyMicrophoneSettings, QWidget* parent = nullptr);

    AudioRoutingPresenter& routing() { return m_routing; }
    AudioRoutingCard& routingCard() const { return *m_routingCard; }
    RoundedPanel& routingCardSurface() const { return *m_routingSurface; }
    QPushButton& refreshDevicesButton() const { return *m_refreshDevices; }

private:
    QWidget* makeRefreshDevicesRow();

    AudioRoutingPresenter m_routing;
    RoundedPanel* m_routingSurface = nullptr;
    AudioRoutingCard* m_routingCard = nullptr;
    QPushButton* m_refreshDevices = nullptr;
};

} // namespace kestovane
