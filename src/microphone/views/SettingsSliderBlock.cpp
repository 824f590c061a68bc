/*
 * Binds a slider to one settings property by name. A move goes through write() into the property,
 * and refresh() then reads the property back into the header, the slider and the enabled state.
 * The relay calls the same refresh() for changes made elsewhere, so what is shown comes from the
 * settings.
 */
#include "microphone/views/SettingsSliderBlock.h"

#include "audio/AudioSettings.h"
#include "microphone/views/ModelChangeRelay.h"
#include "platform/views/SliderHeader.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

SettingsSliderBlock::SettingsSliderBlock(AudioSettings& settings, const MicEditorSlider& control, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_control(control)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new SliderHeader(control.title, control.format, control.scale, this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, positionOf(control.maximum));
    m_slider->setSingleStep(1);
    m_slider->setAccessibleName(control.title);
    QPalette palette = m_slider->palette();
    palette.setColor(QPalette::Highlight, namedColor(control.tint));
    m_slider->setPalette(palette);
    column->addWidget(m_header);
    column->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &SettingsSliderBlock::write);
    auto* relay = new ModelChangeRelay([this] { refresh(); }, this);
    relay->watch(&settings);
    refresh();
}

int SettingsSliderBlock::positionOf(double value) const
{
    // Rounds to the nearest step: with minimum −10 and step 0.5, −7.2 gives 5.6 and so position 6.
    return int(std::lround((value - m_control.minimum) / m_control.step));
}

double SettingsSliderBlock::value() const
{
    return m_settings.property(m_control.property).toDouble();
}

QString SettingsSliderBlock::valueText() const
{
    return m_header->valueText();
}

void SettingsSliderBlock::moveTo(double value)
{
    m_slider->setValue(positionOf(value));
}

void SettingsSliderBlock::refresh()
{
    const double current = value();
    m_header->setValue(current);
    m_slider->setAccessibleDescription(m_header->valueText());
    {
        // Without the blocker, setValue() would emit valueChanged and write() would replace an
        // off-grid stored value with its grid neighbour.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(positionOf(current));
    }
    // A control without an enabledBy property stays enabled.
    setEnabled(!m_control.enabledBy || m_settings.property(m_control.enabledBy).toBool());
}

void SettingsSliderBlock::write(int position)
{
    // On the grid, without the sum's rounding noise (0.001 + 7 × 0.001 is 0.008).
    const double value = std::round((m_control.minimum + position * m_control.step) * 1e9) / 1e9;
    m_settings.setProperty(m_control.property, value);
    // Shows what the setter kept, even if it clamped the value back to the old one and sent no
    // signal.
    refresh();
}

} // namespace kestovane
