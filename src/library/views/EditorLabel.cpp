/*
 * Builds the track editor's labels and its monospaced time font, and recolours text through the
 * widget's palette.
 */
#include "library/views/EditorLabel.h"

#include <QFontDatabase>
#include <QLabel>

namespace kestovane {

QLabel* makeEditorLabel(const QString& text, int pixelSize, QFont::Weight weight, NamedColor color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format and would render a text that looks like HTML as
    // markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    setTextColor(label, namedColor(color));
    return label;
}

QFont editorTimeFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // A label draws its text with WindowText and a line edit with Text, so both roles are set to
    // serve either widget.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace kestovane
