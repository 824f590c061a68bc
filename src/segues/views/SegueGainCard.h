#pragma once

#include "platform/views/RoundedPanel.h"

class QLabel;
class QPushButton;

namespace kestovane {

class SegueEditorModel;
class SegueValueSlider;

// One gain card of the segue editor's controls: the card's title and the shown track's title,
// the gain in percent (orange above 100 %), a slider from 0 to 10 in hundredths and "100%". The
// first card edits trackAGain ("Track A Gain", or "Overlay Gain" for the item on top in overlay
// mode), the second trackBGain. Main thread only.
class SegueGainCard final : public RoundedPanel {
    Q_OBJECT
public:
    enum class Which { first, second };

    SegueGainCard(SegueEditorModel& model, Which which, QWidget* parent = nullptr);

    // round(gain × 100) and "%".
    static QString percentText(double gain);
    static QColor percentColor(double gain);

    QLabel& titleLabel() const { return *m_title; }
    QLabel& trackLabel() const { return *m_track; }
    QLabel& percentLabel() const { return *m_percent; }
    SegueValueSlider& slider() const { return *m_slider; }
    QPushButton& resetButton() const { return *m_reset; }

    void refresh();

private:
    double gain() const;
    void setGain(double gain);

    SegueEditorModel& m_model;
    const Which m_which;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_track = nullptr;
    QLabel* m_percent = nullptr;
    SegueValueSlider* m_slider = nullptr;
    QPushButton* m_reset = nullptr;
};

} // namespace kestovane
