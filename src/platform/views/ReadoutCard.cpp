/*
 * Builds a fixed-size card from two labels: a caption set once, and a value whose text and colour
 * can change later.
 */
#include "platform/views/ReadoutCard.h"

#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/TypeScale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

ReadoutCard::ReadoutCard(const QString& label, const QColor& color, QWidget* parent)
    : QFrame(parent)
{
    setObjectName("readoutCard");
    // The id selector keeps the background and rounding off the labels inside the card.
    setStyleSheet(QStringLiteral("#readoutCard { background: %1; border-radius: 8px; }")
                      .arg(styleSheetColor(namedColor(NamedColor::controlBackground))));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(3);
    // The text is upper-cased before it is stored, so labelText() returns "TRIM" for a card made
    // with "Trim".
    m_label = TypeScale::label(label.toUpper(), TypeScale::caption2.weighted(QFont::DemiBold),
        namedColor(NamedColor::secondaryLabel), this);
    m_value = TypeScale::label(QString(), TypeScale::body.digits(), color, this);
    // An empty or shorter value such as "5.0" leaves the card as wide as "00:00.0" needs; a longer
    // one can still widen it.
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(QStringLiteral("00:00.0")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_label);
    column->addWidget(m_value);
}

void ReadoutCard::setValue(const QString& value)
{
    m_value->setText(value);
}

void ReadoutCard::setColor(const QColor& color)
{
    TypeScale::setTextColor(m_value, color);
}

QString ReadoutCard::labelText() const
{
    return m_label->text();
}

QString ReadoutCard::valueText() const
{
    return m_value->text();
}

} // namespace kestovane
