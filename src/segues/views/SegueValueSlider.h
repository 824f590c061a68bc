#pragma once

#include <QSlider>

namespace kestovane {

// A horizontal slider over a range of real values in fixed steps (a gain from 0 to 10 by 0.01):
// Qt's slider counts whole steps from the lower bound. Showing a value announces nothing;
// only the operator's moves send valueEdited. Main thread only.
class SegueValueSlider final : public QSlider {
    Q_OBJECT
public:
    SegueValueSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    // A new upper bound; the shown value is kept where the range allows.
    void setMaximumValue(double maximum);
    double maximumValue() const { return m_maximum; }
    // Shows `value`, on the nearest step within the range, without announcing it.
    void showValue(double value);
    double shownValue() const;

signals:
    void valueEdited(double value);

private:
    int stepsFor(double value) const;

    double m_minimum;
    double m_maximum;
    double m_step;
};

} // namespace kestovane
