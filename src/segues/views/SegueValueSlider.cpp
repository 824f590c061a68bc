/*
 * Converts between real values and whole slider steps counted from the minimum; the setters block
 * signals, so valueEdited stays silent for them.
 */
#include "segues/views/SegueValueSlider.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace kestovane {

SegueValueSlider::SegueValueSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
{
    setRange(0, stepsFor(maximum));
    connect(this, &QSlider::valueChanged, this, [this](int steps) { emit valueEdited(m_minimum + steps * m_step); });
}

int SegueValueSlider::stepsFor(double value) const
{
    // NaN and infinities become the minimum, because lround has no usable result for them.
    if (!std::isfinite(value)) {
        value = m_minimum;
    }
    // With minimum 0 and step 0.01, 1.234 gives step 123.
    return int(std::lround((std::max(value, m_minimum) - m_minimum) / m_step));
}

void SegueValueSlider::setMaximumValue(double maximum)
{
    if (maximum == m_maximum) {
        return;
    }
    // Read first, because a smaller range clamps the position.
    const double shown = shownValue();
    m_maximum = maximum;
    const QSignalBlocker quiet(this);
    setRange(0, stepsFor(maximum));
    setValue(stepsFor(shown));
}

void SegueValueSlider::showValue(double value)
{
    const QSignalBlocker quiet(this);
    setValue(stepsFor(value));
}

double SegueValueSlider::shownValue() const
{
    return m_minimum + value() * m_step;
}

} // namespace kestovane
