/*
 * Shows a value that it reaches through two callbacks as a symbol, a slider and a percent text.
 * Moving the slider calls the write callback and then refresh(), which reads the value back, so
 * the row shows what the owner now holds and not merely the slider's position.
 */
#include "settings/views/VolumeSliderRow.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "settings/views/SettingsCard.h"
#include "settings/VolumeRowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace kestovane {

VolumeSliderRow::VolumeSliderRow(std::function<double()> read, std::function<void(double)> write, const QColor& tint,
    QWidget* parent)
    : QWidget(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_symbol = new QLabel;
    m_symbol->setFixedWidth(16);
    m_symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_symbol);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setAccessibleName(QStringLiteral("Volume"));
    SettingsCard::tintEnabled(m_slider, QPalette::Highlight, tint);
    row->addWidget(m_slider, 1);
    m_readout = TypeScale::label(QString(), TypeScale::callout.digits(), namedColor(NamedColor::secondaryLabel), nullptr);
    // A fixed size: a new readout then never lays the page out again.
    m_readout->setFixedSize(36, m_readout->sizeHint().height());
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_readout);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_write(double(value));
        refresh();
    });
    // Reads the value at once, so the read callback must already work while the row is being
    // constructed.
    refresh();
}

QString VolumeSliderRow::readoutText() const
{
    return m_readout->text();
}

void VolumeSliderRow::refresh()
{
    showValue(m_read());
}

void VolumeSliderRow::showValue(double percent)
{
    const QString symbol = VolumeRowText::symbolName(percent);
    if (symbol != m_symbolName) {
        m_symbolName = symbol;
        m_symbol->setPixmap(SymbolIcons::pixmap(symbol, QSize(11, 11), namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    }
    m_readout->setText(VolumeRowText::readout(percent));
    // NaN and the infinities have no whole number to round to and go to 0; 49.6 goes to 50. The
    // slider itself holds a position outside 0 to 100 to its range.
    const int position = std::isfinite(percent) ? int(std::lround(percent)) : 0;
    if (m_slider->value() != position) {
        // Without the blocker, showing an outside value of 49.6 would raise valueChanged and write
        // 50 back over it. The slider still repaints, as that does not depend on its signals.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(position);
    }
}

} // namespace kestovane
