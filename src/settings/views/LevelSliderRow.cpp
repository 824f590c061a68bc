/*
 * Shows a number that lives elsewhere: m_read fetches it, m_write stores it, and the row itself
 * keeps only the slider position and the last tint. A slider move turns a position into a value
 * through the grid and writes it; refresh() goes the other way, from the stored value to text,
 * tint and position. The row listens to no change signal itself, so its owner has to call
 * refresh() when the value changes.
 */
#include "settings/views/LevelSliderRow.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "settings/views/TintedSlider.h"
#include "settings/views/ValueReadout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace kestovane {

LevelSliderRow* LevelSliderRow::level(const QString& title, Read read, Write write, const SliderGrid& grid, Tint tint,
    const QString& unit)
{
    // The unit is captured by value, because the text function is kept in the row after this call
    // has returned.
    return new LevelSliderRow(title, std::move(read), std::move(write), grid, std::move(tint),
        {88, 90, [unit](double value) { return MicrophoneCardsPresenter::levelValueText(value, unit); }});
}

LevelSliderRow* LevelSliderRow::fade(const QString& title, Read read, Write write, const SliderGrid& grid)
{
    return new LevelSliderRow(title, std::move(read), std::move(write), grid,
        [](double) { return namedColor(NamedColor::accent); }, {68, 60, &MicrophoneCardsPresenter::fadeValueText});
}

// The arguments are moved into the members, so the body reads m_style and m_grid and not the
// parameters.
LevelSliderRow::LevelSliderRow(const QString& title, Read read, Write write, const SliderGrid& grid, Tint tint, Style style)
    : m_read(std::move(read))
    , m_write(std::move(write))
    , m_grid(grid)
    , m_tintOf(std::move(tint))
    , m_style(std::move(style))
{
    // Opaque on the card's own colour, so a drag repaints this row and nothing under it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    QLabel* titleLabel = TypeScale::label(title, TypeScale::callout.weighted(QFont::Medium), secondary, nullptr);
    titleLabel->setFixedWidth(m_style.titleWidth);
    row->addWidget(titleLabel);
    m_slider = new TintedSlider(Qt::Horizontal);
    // The slider counts whole grid positions, not values; m_grid converts in both directions.
    m_slider->setRange(0, m_grid.lastPosition());
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(title);
    row->addWidget(m_slider, 1);
    const QFont valueFont = TypeScale::font(TypeScale::callout.digits());
    m_value = new ValueReadout(valueFont, secondary, QSize(m_style.valueWidth, QFontMetrics(valueFont).height()));
    row->addWidget(m_value);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Read before and after the write, to notice a write that left the value as it was. The
        // slider has already moved by then, and refresh() sets it back to the stored value.
        const double before = m_read();
        m_write(m_grid.valueAt(position));
        // A changed value comes back through its change signal; an unchanged one is shown here.
        if (m_read() == before) {
            refresh();
        }
    });
    refresh();
}

QString LevelSliderRow::valueText() const
{
    return m_value->text();
}

void LevelSliderRow::refresh()
{
    const double value = m_read();
    m_value->setText(m_style.text(value));
    setTint(m_tintOf(value));
    const int position = m_grid.positionOf(value);
    if (m_slider->value() != position) {
        // Without the blocker, setValue() would run the handler above and write the grid's value
        // over a stored one that lies between two positions.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(position);
    }
}

void LevelSliderRow::setTint(const QColor& tint)
{
    // m_tint starts as an invalid colour, which equals no valid one, so the first tint gets
    // through. After that the slider hears only of real changes, not of each step of a drag.
    if (tint == m_tint) {
        return;
    }
    m_tint = tint;
    m_slider->setTint(tint);
}

} // namespace kestovane
