#pragma once

#include "settings/AudioRoutingPresenter.h"
#include "settings/MicrophoneCardsPresenter.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace kestovane {

class AudioEngine;
class AudioRoutingCard;
class MicrophoneChannelsCard;
class MicrophoneInputCard;
class MicrophoneProcessingCard;
class MicrophoneService;
class RoundedPanel;

// The settings window's Audio page: the "Audio Routing" card, the three microphone cards (when
// there is a microphone service) and the "Refresh Devices" link at the trailing edge. It keeps no
// state: the cards show AudioSettings, the engine's device lists and the service's state, and
// write to the settings at once.
//
// Main thread only.
class AudioPage final : public QWidget {
    Q_OBJECT
public:
    AudioPage(AudioSettings& settings, AudioEngine& engine, AudioPreviewer* previewer,
        AudioRoutingPresenter::ApplyMicrophoneSettings applyMicrophoneSettings, MicrophoneService* microphone = nullptr,
        std::function<void()> openMicEditor = {}, QWidget* parent = nullptr);

    AudioRoutingPresenter& routing() { return m_routing; }
    MicrophoneCardsPresenter& microphonePresenter() { return m_microphone; }
    // Null without a microphone service.
    MicrophoneInputCard* microphoneInputCard() const { return m_inputCard; }
    MicrophoneProcessingCard* microphoneProcessingCard() const { return m_processingCard; }
    MicrophoneChannelsCard* microphoneChannelsCard() const { return m_channelsCard; }
    AudioRoutingCard& routingCard() const { return *m_routingCard; }
    RoundedPanel& routingCardSurface() const { return *m_routingSurface; }
    QPushButton& refreshDevicesButton() const { return *m_refreshDevices; }

private:
    QWidget* makeRefreshDevicesRow();
    void addMicrophoneCards(QVBoxLayout* page, MicrophoneService& microphone, AudioEngine& engine,
        std::function<void()> openMicEditor);

    AudioRoutingPresenter m_routing;
    MicrophoneCardsPresenter m_microphone;
    MicrophoneInputCard* m_inputCard = nullptr;
    MicrophoneProcessingCard* m_processingCard = nullptr;
    MicrophoneChannelsCard* m_channelsCard = nullptr;
    RoundedPanel* m_routingSurface = nullptr;
    AudioRoutingCard* m_routingCard = nullptr;
    QPushButton* m_refreshDevices = nullptr;
};

} // namespace kestovane
