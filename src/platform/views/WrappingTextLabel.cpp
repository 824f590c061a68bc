/*
 * Lays the text out anew for each line count, height request and paint, all through layoutAt(), so
 * the measured height and the drawn lines agree at the same width. Nothing is cached: setters
 * store the new value and then ask for a repaint, and for new geometry where the size may change.
 */
#include "platform/views/WrappingTextLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestovane {

// QTextLayout can be neither copied nor moved, so it is held by pointer to let the result be
// returned by value.
struct WrappingTextLabel::Layout {
    std::unique_ptr<QTextLayout> text;
    int lines = 0;
    int height = 0;
};

WrappingTextLabel::WrappingTextLabel(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingTextLabel::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateGeometry();
    update();
}

void WrappingTextLabel::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

WrappingTextLabel::Layout WrappingTextLabel::layoutAt(int width) const
{
    Layout result;
    result.text = std::make_unique<QTextLayout>(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.text->setTextOption(option);
    result.text->beginLayout();
    qreal y = 0;
    // The width must be set before the height is read, since it decides where the line ends. An
    // invalid line means the text is used up.
    for (QTextLine line = result.text->createLine(); line.isValid(); line = result.text->createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++result.lines;
    }
    result.text->endLayout();
    result.height = int(std::ceil(y));
    return result;
}

int WrappingTextLabel::lineCount() const
{
    return layoutAt(width()).lines;
}

int WrappingTextLabel::heightForWidth(int width) const
{
    // At least one line's height is reported, even for empty text.
    return std::max(layoutAt(width).height, fontMetrics().height());
}

QSize WrappingTextLabel::sizeHint() const
{
    // The extra pixel leaves room for rounding, so a short text does not wrap at its own natural
    // width. A text 500 wide is offered 320 and the height its wrapped lines need.
    const int natural = fontMetrics().horizontalAdvance(m_text) + 1;
    const int width = std::min(natural, 320);
    return QSize(width, heightForWidth(width));
}

QSize WrappingTextLabel::minimumSizeHint() const
{
    // Any width will do: the text takes more lines instead.
    return QSize(fontMetrics().averageCharWidth() * 4, fontMetrics().height());
}

void WrappingTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    layoutAt(width()).text->draw(&painter, QPointF(0, 0));
}

void WrappingTextLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
}

} // namespace kestovane
