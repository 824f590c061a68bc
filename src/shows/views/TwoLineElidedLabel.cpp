/*
 * Keeps the full text apart from the QLabel's own text, which holds the shortened version with a
 * line break between its lines. relayout() rebuilds that version when the width or font changes,
 * and the size hints derive the height from its line count.
 */
#include "shows/views/TwoLineElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace kestovane {

namespace {
constexpr int kMaximumLines = 2;
}

TwoLineElidedLabel::TwoLineElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_fullText(text)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Lets the layout choose the width without regard to the text; the text then adapts to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    relayout();
}

QSize TwoLineElidedLabel::sizeHint() const
{
    const int lines = text().count(QLatin1Char('\n')) + 1;
    return {QLabel::sizeHint().width(), fontMetrics().lineSpacing() * lines};
}

QSize TwoLineElidedLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void TwoLineElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void TwoLineElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayout();
    }
}

// Breaks the text at word boundaries into the label's width; the last line takes the rest of the
// text, elided.
void TwoLineElidedLabel::relayout()
{
    // A label without a width yet still gets a positive line width.
    const int width = std::max(1, contentsRect().width());
    const QFontMetrics metrics(font());
    QTextLayout layout(m_fullText, font());
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < kMaximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == kMaximumLines - 1) {
            lines.append(metrics.elidedText(m_fullText.mid(line.textStart()).simplified(), Qt::ElideRight, width));
        } else {
            lines.append(m_fullText.mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    layout.endLayout();
    const QString shown = lines.join(QLatin1Char('\n'));
    // An unchanged text ends the cycle in which updateGeometry() leads to a resize and back here.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

} // namespace kestovane
