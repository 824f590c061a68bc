#pragma once

#include "playout/views/PlayoutLogHeaderPresentation.h"

#include <QWidget>

#include <tuple>

class QLabel;
class QProgressBar;

namespace kestovane {

class SwitchToggle;
class TintedButton;

// The header of the log panel: the title and the transport (Play/Stop, Next, Set Segue, Clear),
// the Automation, Shows and Voice Tracks buttons with the automation switch, and the timing badge,
// the segue-scan line and the automation progress when they apply. It shows a
// PlayoutLogHeaderPresentation and hands each press to the panel. Main thread only.
class PlayoutLogHeaderView final : public QWidget {
    Q_OBJECT
public:
    explicit PlayoutLogHeaderView(QWidget* parent = nullptr);

    void present(const PlayoutLogHeaderPresentation& header);

    TintedButton* playStopButton() const { return m_playStop; }
    TintedButton* nextButton() const { return m_next; }
    TintedButton* setSegueButton() const { return m_setSegue; }
    TintedButton* clearButton() const { return m_clear; }
    TintedButton* automationButton() const { return m_automation; }
    TintedButton* showsButton() const { return m_shows; }
    TintedButton* voiceTracksButton() const { return m_voiceTracks; }
    SwitchToggle* automationSwitch() const { return m_automationSwitch; }
    QLabel* badgeIcon() const { return m_badgeIcon; }
    QLabel* badgeText() const { return m_badgeText; }
    QWidget* segueScanLine() const { return m_scanLine; }
    QLabel* segueScanText() const { return m_scanText; }
    QWidget* automationProgressLine() const { return m_progressLine; }
    QProgressBar* automationProgressBar() const { return m_progressBar; }
    QLabel* automationProgressText() const { return m_progressText; }

signals:
    void playStopPressed();
    void nextPressed();
    void setSeguePressed();
    void clearPressed();
    void automationPressed();
    void automationSwitchToggled(bool on);
    void showsPressed();
    void voiceTracksPressed();

private:
    TintedButton* m_playStop;
    TintedButton* m_next;
    TintedButton* m_setSegue;
    TintedButton* m_clear;
    TintedButton* m_automation;
    TintedButton* m_shows;
    TintedButton* m_voiceTracks;
    SwitchToggle* m_automationSwitch;
    QWidget* m_badgeLine;
    QLabel* m_badgeIcon;
    QLabel* m_badgeText;
    // The badge symbol on show: name, colour and pixel ratio.
    std::tuple<QString, QColor, qreal> m_badgeSymbol;
    QWidget* m_scanLine;
    QProgressBar* m_scanIndicator;
    QLabel* m_scanText;
    QWidget* m_progressLine;
    QProgressBar* m_progressBar;
    QLabel* m_progressText;
};

} // namespace kestovane
