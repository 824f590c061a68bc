#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace kestovane {

class AudioDevicePicker;
class AudioEngine;
class AudioRoutingPresenter;
class SwitchToggle;
class VolumeSliderRow;

// The content of the "Audio Routing" card: the Preview (cue) row with its device, volume and
// "Test" tone, a divider, and the Main row with its device, volume and "Mute" switch. Each
// control writes through the presenter and shows the settings again when they change.
//
// Main thread only.
class AudioRoutingCard final : public QWidget {
    Q_OBJECT
public:
    AudioRoutingCard(AudioRoutingPresenter& presenter, AudioEngine& engine, QWidget* parent = nullptr);

    AudioDevicePicker& previewPicker() const { return *m_previewPicker; }
    AudioDevicePicker& mainPicker() const { return *m_mainPicker; }
    VolumeSliderRow& previewVolume() const { return *m_previewVolume; }
    VolumeSliderRow& mainVolume() const { return *m_mainVolume; }
    QPushButton& testButton() const { return *m_testButton; }
    SwitchToggle& muteToggle() const { return *m_muteToggle; }

private:
    struct OutputRow {
        QString symbol;
        QString title;
        std::function<QString()> readDevice;
        std::function<void(const QString&)> chooseDevice;
        std::function<double()> readVolume;
        std::function<void(double)> writeVolume;
        QColor tint;
        AudioDevicePicker** picker;
        VolumeSliderRow** volume;
    };
    QWidget* makeOutputRow(AudioEngine& engine, const OutputRow& output, QHBoxLayout*& layout);
    QWidget* makePreviewRow(AudioEngine& engine);
    QWidget* makeMainRow(AudioEngine& engine);
    void followSettings();

    AudioRoutingPresenter& m_presenter;
    AudioDevicePicker* m_previewPicker = nullptr;
    AudioDevicePicker* m_mainPicker = nullptr;
    VolumeSliderRow* m_previewVolume = nullptr;
    VolumeSliderRow* m_mainVolume = nullptr;
    QPushButton* m_testButton = nullptr;
    SwitchToggle* m_muteToggle = nullptr;
};

} // namespace kestovane
