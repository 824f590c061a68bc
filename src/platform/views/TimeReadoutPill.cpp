/*
 * Stacks a fixed caption label over a value label and paints a rounded ground behind them. Only
 * the value can change after construction, through setValue(), and the label itself holds the text
 * that value() returns.
 */
#include "platform/views/TimeReadoutPill.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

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

    // The caption is put in capitals once, here, and its label is not kept in a member.
    QLabel* label = TypeScale::label(caption.toUpper(), TextStyle{10, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), this);
    column->addWidget(label);

    // Empty until the first setValue(), so value() returns an empty string before then.
    m_value = new QLabel(this);
    m_value->setFont(TypeScale::font(TextStyle{12, QFont::DemiBold}.digits()));
    TypeScale::setTextColor(m_value, color);
    column->addWidget(m_value);
}

void TimeReadoutPill::setValue(const QString& text)
{
    m_value->setText(text);
}

QString TimeReadoutPill::value() const
{
    return m_value->text();
}

void TimeReadoutPill::paintEvent(QPaintEvent*)
{
    // Qt paints a widget before its children, so this ground lies under both labels. The corners
    // outside the 7-pixel radius are left unpainted.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, namedColor(NamedColor::controlBackground));
}

} // namespace kestovane
