#pragma once

#include "microphone/views/MicEditorControl.h"

#include <QWidget>

class QSlider;

namespace kestovane {

class AudioSettings;
class SliderHeader;

// A slider of the microphone editor bound to one AudioSettings property: its header row with the
// value text over a slider on an integer grid of the control's step. Every move writes through
// the property's setter (which clamps, stores and notifies); a value set elsewhere moves the
// slider and the text without writing back, and a stored value off the grid keeps its value and
// text until the operator moves this slider. Main thread only.
class SettingsSliderBlock final : public QWidget {
    Q_OBJECT
public:
    SettingsSliderBlock(AudioSettings& settings, const MicEditorSlider& control, QWidget* parent = nullptr);

    const MicEditorSlider& control() const { return m_control; }
    QSlider& slider() const { return *m_slider; }
    QString valueText() const;
    double value() const;
    // Moves the slider to a grid position, as the operator would.
    void moveTo(double value);

private:
    void refresh();
    void write(int position);
    int positionOf(double value) const;

    AudioSettings& m_settings;
    const MicEditorSlider m_control;
    SliderHeader* m_header;
    QSlider* m_slider;
};

} // namespace kestovane
