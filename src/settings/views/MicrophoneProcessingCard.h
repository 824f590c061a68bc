#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestovane {

class AudioDevicePicker;
class AudioEngine;
class LevelSliderRow;
class MicrophoneCardsPresenter;
class MicrophoneService;

// The card under the Microphone card: foldback (the processed microphone on a monitor output),
// talkover ducking with its "Live"/"Standby" word, Strength and Fade Time, and "Reset Input
// Settings". Foldback and ducking need the input on; Strength and Fade also need ducking on.
//
// Main thread only.
class MicrophoneProcessingCard final : public QWidget {
    Q_OBJECT
public:
    MicrophoneProcessingCard(MicrophoneCardsPresenter& presenter, MicrophoneService& service, AudioEngine& engine,
        QWidget* parent = nullptr);

    QWidget& foldbackRow() const { return *m_foldbackRow; }
    QCheckBox& foldbackToggle() const { return *m_foldbackToggle; }
    AudioDevicePicker& foldbackPicker() const { return *m_foldbackPicker; }
    QWidget& duckingRow() const { return *m_duckingRow; }
    QCheckBox& duckingToggle() const { return *m_duckingToggle; }
    QLabel& talkoverWord() const { return *m_talkoverWord; }
    QWidget& strengthBlock() const { return *m_strengthBlock; }
    LevelSliderRow& strength() const { return *m_strength; }
    QWidget& fadeBlock() const { return *m_fadeBlock; }
    LevelSliderRow& fade() const { return *m_fade; }
    QPushButton& resetButton() const { return *m_reset; }

public slots:
    void refresh();

private:
    QWidget* makeFoldbackRow(AudioEngine& engine);
    QWidget* makeDuckingRow();
    QWidget* makeResetRow();

    MicrophoneCardsPresenter& m_presenter;
    MicrophoneService& m_service;
    QWidget* m_foldbackRow = nullptr;
    QCheckBox* m_foldbackToggle = nullptr;
    AudioDevicePicker* m_foldbackPicker = nullptr;
    QWidget* m_duckingRow = nullptr;
    QCheckBox* m_duckingToggle = nullptr;
    QLabel* m_talkoverWord = nullptr;
    QWidget* m_strengthBlock = nullptr;
    LevelSliderRow* m_strength = nullptr;
    QWidget* m_fadeBlock = nullptr;
    LevelSliderRow* m_fade = nullptr;
    QPushButton* m_reset = nullptr;
};

} // namespace kestovane
