#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace kestovane {

class AudioDevicePicker;
class AudioEngine;
class BufferSizePicker;
class ElidedLabel;
class LevelSliderRow;
class MicrophoneCardsPresenter;
class MicrophoneService;

// The content of the "Microphone" card: the input switch with the status line, the input device
// and buffer, "Open Mic Editor", "Try Again" and "Muted", the makeup gain and the meters. Every row
// below the input row is disabled while the input is off. The meters refresh themselves at their
// own throttled rate; the card shows only the settings and the service's state and permission.
//
// Main thread only.
class MicrophoneInputCard final : public QWidget {
    Q_OBJECT
public:
    MicrophoneInputCard(MicrophoneCardsPresenter& presenter, MicrophoneService& service, AudioEngine& engine,
        std::function<void()> openMicEditor, QWidget* parent = nullptr);

    QCheckBox& inputToggle() const { return *m_inputToggle; }
    QString statusText() const;
    QWidget& deviceRow() const { return *m_deviceRow; }
    AudioDevicePicker& devicePicker() const { return *m_devicePicker; }
    BufferSizePicker& bufferPicker() const { return *m_bufferPicker; }
    QWidget& recoveryRow() const { return *m_recoveryRow; }
    QPushButton& openMicEditorButton() const { return *m_openMicEditor; }
    QPushButton& tryAgainButton() const { return *m_tryAgain; }
    QCheckBox& mutedToggle() const { return *m_mutedToggle; }
    QWidget& makeupBlock() const { return *m_makeupBlock; }
    LevelSliderRow& makeupGain() const { return *m_makeupGain; }
    QWidget& meterBlock() const { return *m_meterBlock; }

public slots:
    void refresh();

private:
    QWidget* makeInputRow();
    QWidget* makeDeviceRow(AudioEngine& engine);
    QWidget* makeRecoveryRow(std::function<void()> openMicEditor);
    QWidget* makeMakeupBlock();
    QWidget* makeMeterBlock();

    MicrophoneCardsPresenter& m_presenter;
    MicrophoneService& m_service;
    QCheckBox* m_inputToggle = nullptr;
    ElidedLabel* m_status = nullptr;
    QWidget* m_deviceRow = nullptr;
    AudioDevicePicker* m_devicePicker = nullptr;
    BufferSizePicker* m_bufferPicker = nullptr;
    QWidget* m_recoveryRow = nullptr;
    QPushButton* m_openMicEditor = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QCheckBox* m_mutedToggle = nullptr;
    QWidget* m_makeupBlock = nullptr;
    LevelSliderRow* m_makeupGain = nullptr;
    QWidget* m_meterBlock = nullptr;
};

} // namespace kestovane
