#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace kestovane {

class AudioDevicePicker;
class AudioEngine;
class BufferSizePicker;
class LevelSliderRow;
class MicrophoneCardsPresenter;

// The double-show card: the "Double Show" row with "Mute All" and "Unmute All", and while double
// show is on the Mic 1, Mic 2 and Mic 2 Mix strips. It only reads and writes AudioSettings; the
// microphone service follows the settings' coalesced notification.
//
// Main thread only.
class MicrophoneChannelsCard final : public QWidget {
    Q_OBJECT
public:
    MicrophoneChannelsCard(MicrophoneCardsPresenter& presenter, AudioEngine& engine, QWidget* parent = nullptr);

    QCheckBox& doubleShowToggle() const { return *m_doubleShow; }
    QPushButton& muteAllButton() const { return *m_muteAll; }
    QPushButton& unmuteAllButton() const { return *m_unmuteAll; }
    // The dividers and the three strips, shown while double show is on.
    QWidget& strips() const { return *m_strips; }
    QCheckBox& mic1OnToggle() const { return *m_mic1On; }
    QCheckBox& mic1MutedToggle() const { return *m_mic1Muted; }
    QWidget& mic1LevelBlock() const { return *m_mic1LevelBlock; }
    LevelSliderRow& mic1Level() const { return *m_mic1Level; }
    QCheckBox& mic2OnToggle() const { return *m_mic2On; }
    AudioDevicePicker& mic2DevicePicker() const { return *m_mic2Device; }
    BufferSizePicker& mic2BufferPicker() const { return *m_mic2Buffer; }
    QCheckBox& mic2MutedToggle() const { return *m_mic2Muted; }
    QWidget& mic2LevelBlock() const { return *m_mic2LevelBlock; }
    LevelSliderRow& mic2Level() const { return *m_mic2Level; }

public slots:
    void refresh();

private:
    QWidget* makeDoubleShowRow();
    QWidget* makeMic1Strip();
    QWidget* makeMic2Strip(AudioEngine& engine);
    QWidget* makeMic2MixStrip();
    QWidget* makeLevelBlock(bool second, LevelSliderRow*& level);

    MicrophoneCardsPresenter& m_presenter;
    QCheckBox* m_doubleShow = nullptr;
    QPushButton* m_muteAll = nullptr;
    QPushButton* m_unmuteAll = nullptr;
    QWidget* m_strips = nullptr;
    QCheckBox* m_mic1On = nullptr;
    QCheckBox* m_mic1Muted = nullptr;
    QWidget* m_mic1LevelBlock = nullptr;
    LevelSliderRow* m_mic1Level = nullptr;
    QCheckBox* m_mic2On = nullptr;
    AudioDevicePicker* m_mic2Device = nullptr;
    BufferSizePicker* m_mic2Buffer = nullptr;
    QCheckBox* m_mic2Muted = nullptr;
    QWidget* m_mic2LevelBlock = nullptr;
    LevelSliderRow* m_mic2Level = nullptr;
};

} // namespace kestovane
