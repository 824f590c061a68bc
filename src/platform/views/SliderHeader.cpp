/*
 * Lays out a title and a value label in one row and rewrites the value label from a printf format
 * each time setValue() is called.
 */
#include "platform/views/SliderHeader.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestovane {

// The format is kept as UTF-8 because asprintf() takes a char pointer. The value label stays empty
// until the first setValue().
SliderHeader::SliderHeader(const QString& title, const QString& format, double scale, QWidget* parent)
    : QWidget(parent)
    , m_format(format.toUtf8())
    , m_scale(scale)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = TypeScale::label(title, TypeScale::callout.weighted(QFont::Medium), this);
    m_value = TypeScale::secondaryLabel(QString(), TypeScale::caption.digits(), this);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_value);
}

QString SliderHeader::formatted(const QString& format, double value, double scale)
{
    return QString::asprintf(format.toUtf8().constData(), value * scale);
}

void SliderHeader::setValue(double value)
{
    // The value goes in as a double, so the format needs a floating-point conversion. With "%.0f
    // ms" and a scale of 1000, 0.25 reads "250 ms".
    m_value->setText(QString::asprintf(m_format.constData(), value * m_scale));
}

QString SliderHeader::title() const
{
    return m_title->text();
}

QString SliderHeader::valueText() const
{
    return m_value->text();
}

SliderHeader* millisecondSliderHeader(const QString& title, QWidget* parent)
{
    return new SliderHeader(title, QStringLiteral("%.0f ms"), 1000.0, parent);
}

} // namespace kestovane
