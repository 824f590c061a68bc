/*
 * Draws a small rounded pill with an upper-cased caption above a value in a chosen colour. The
 * constructor sets up both labels and their fonts, setValue changes only the lower one, and
 * paintEvent fills the background beneath them.
 */
#include "library/views/TimeReadoutPill.h"

#include "platform/views/NamedColor.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestovane {

TimeReadoutPill::TimeReadoutPill(const QString& caption, const QColor& color, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);

    auto* label = new QLabel(caption.toUpper(), this);
    QFont captionFont = label->font();
    captionFont.setPixelSize(10);
    captionFont.setWeight(QFont::DemiBold);
    label->setFont(captionFont);
    QPalette captionPalette = label->palette();
    captionPalette.setColor(QPalette::WindowText, namedColor(NamedColor::secondaryLabel));
    label->setPalette(captionPalette);
    column->addWidget(label);

    m_value = new QLabel(this);
    // The system's fixed-pitch font gives each digit the same width, so the readout does not
    // jitter as the time changes.
    QFont valueFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    valueFont.setPixelSize(12);
    valueFont.setWeight(QFont::DemiBold);
    m_value->setFont(valueFont);
    QPalette valuePalette = m_value->palette();
    valuePalette.setColor(QPalette::WindowText, color);
    m_value->setPalette(valuePalette);
    column->addWidget(m_value);
}

void TimeReadoutPill::setValue(const QString& text)
{
    m_value->setText(text);
}

// The label is the only store of the value, so this returns exactly what setValue last put there,
// or an empty string before that.
QString TimeReadoutPill::value() const
{
    return m_value->text();
}

// Qt paints a widget before its children, so the fill ends up behind the labels. Antialiasing
// smooths the corners of radius 7.
void TimeReadoutPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, namedColor(NamedColor::controlBackground));
}

} // namespace kestovane
