/*
 * Builds a QLabel with its own font and text colour, owned by `parent`.
 */
#include "playout/views/TextLabel.h"

#include <QLabel>

namespace kestovane {

QLabel* makeTextLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // With QLabel's default automatic format, a title such as "<b>x</b>" would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace kestovane
