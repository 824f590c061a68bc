/*
 * Stacks a title label over a value label on a rounded background that the widget paints itself;
 * the labels hold the only copy of the texts, so the getters read them back from there.
 */
#include "microphone/views/MicMetricPill.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestovane {

MicMetricPill::MicMetricPill(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(2);
    m_title = TypeScale::secondaryLabel(title, TextStyle{10, QFont::DemiBold}, this);
    m_value = TypeScale::label(value, TypeScale::caption.digits(), this);
    layout->addWidget(m_title);
    layout->addWidget(m_value);
}

void MicMetricPill::setValue(const QString& value)
{
    m_value->setText(value);
}

QString MicMetricPill::title() const
{
    return m_title->text();
}

QString MicMetricPill::value() const
{
    return m_value->text();
}

void MicMetricPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up at each paint rather than kept. The labels are child widgets, so
    // they appear on top of this background.
    painter.setBrush(namedColor(NamedColor::controlBackground));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace kestovane
