#include "platform/views/ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

void ElidedLabel::setLineCount(int lines)
{
    m_lines = std::max(lines, 1);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    const int width = contentsRect().width();
    if (m_lines == 1) {
        return fontMetrics().elidedText(m_text, m_mode, width);
    }
    // A text of as many paragraphs as lines (or more) gives each paragraph a line of its own, so
    // each is seen; otherwise whole lines as the text wraps at this width (and at its line
    // breaks), the rest cut into the last line.
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    if (paragraphs.size() >= m_lines) {
        QStringList lines;
        for (const QString& paragraph : paragraphs.mid(0, m_lines)) {
            lines.append(fontMetrics().elidedText(paragraph, m_mode, width));
        }
        return lines.join(QLatin1Char('\n'));
    }
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    layout.beginLayout();
    QStringList lines;
    int rest = 0;
    while (lines.size() < m_lines - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString last = text.mid(rest).trimmed().replace(QChar::LineSeparator, QLatin1Char(' '));
    if (!last.isEmpty()) {
        lines.append(fontMetrics().elidedText(last, m_mode, width));
    }
    return lines.join(QLatin1Char('\n'));
}

QSize ElidedLabel::sizeHint() const
{
    // The whole-pixel advance can be a fraction short of the text's width, which would cut a text
    // that was given exactly the width it asked for.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1;
    return {width, linesHeight()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, linesHeight()};
}

int ElidedLabel::linesHeight() const
{
    return fontMetrics().height() + (m_lines - 1) * fontMetrics().lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace kestovane
