#pragma once

#include "microphone/MicCalibrationSuggestion.h"
#include "microphone/MicPresets.h"

#include <QDialog>

#include <map>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kestovane {

class AudioSettings;
class MicrophoneService;
class RoundedPanel;
class SettingsSliderBlock;
class SpeechLevelMeasurement;
class SwitchToggle;

// The microphone editor: the shared chain and the main microphone's input stages, live. Every
// control reads and writes an AudioSettings property directly, so each move is heard at once
// (the settings clamp, store and notify the service); there is no cancel. "Set Level" measures
// five seconds of speech and suggests a gain stage that "Apply" writes; the presets voice the
// whole chain in one pass. A window-modal sheet; closing it drops a measurement under way (its
// result would be shown nowhere). Main thread only.
class MicEditorView final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSmallestSize{760, 620};
    static constexpr QSize kFirstSize{820, 680};

    MicEditorView(MicrophoneService& service, AudioSettings& settings, QWidget* parent = nullptr);
    ~MicEditorView() override;

    // --- What the sheet shows (tests) ---
    // The slider of this title in this card.
    SettingsSliderBlock* slider(const QString& card, const QString& title) const;
    SwitchToggle* toggle(const QString& title) const;
    QPushButton& setLevelButton() const { return *m_setLevel; }
    QPushButton& applyButton() const { return *m_apply; }
    QPushButton* presetButton(const QString& title) const;
    QString duckingStateText() const;
    bool isCalibrating() const { return m_isCalibrating; }
    const std::optional<MicCalibrationSuggestion>& suggestion() const { return m_suggestion; }
    bool showsHint() const;
    RoundedPanel* card(const QString& title) const;

    // The actions of "Set Level" and "Apply".
    void startMeasurement();
    void applySuggestion();

private:
    QWidget* buildCards();
    RoundedPanel* makeCard(const QString& title, const QString& help);
    QWidget* liveInputCard();
    QWidget* levelAssistCard();
    QWidget* sliderCard(const QString& title, const QString& help, const char* switchProperty, const QString& switchTitle);
    QWidget* presetsCard();
    void addSlidersOf(const QString& card, QVBoxLayout* column);
    SwitchToggle* addSwitch(const QString& title, const char* property, QVBoxLayout* column);
    void showMeasurementResult(const MicCalibrationSuggestion& suggestion);
    void refresh();

    MicrophoneService& m_service;
    AudioSettings& m_settings;
    SpeechLevelMeasurement* m_measurement;
    bool m_isCalibrating = false;
    std::optional<MicCalibrationSuggestion> m_suggestion;

    std::map<QString, RoundedPanel*> m_cards;
    std::map<QString, SwitchToggle*> m_toggles;
    std::map<QString, QPushButton*> m_presets;
    QLabel* m_deviceName = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_duckingState = nullptr;
    QPushButton* m_setLevel = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_suggestionColumn = nullptr;
    QLabel* m_suggestionNote = nullptr;
    QLabel* m_suggestionSummary = nullptr;
    QPushButton* m_apply = nullptr;
};

} // namespace kestovane
