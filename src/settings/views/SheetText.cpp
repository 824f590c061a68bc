/*
 * Builds fonts and plain labels at a given point size and named colour; label() goes through
 * style() and style() through font(), so a widget and a label styled alike match.
 */
#include "settings/views/SheetText.h"

#include <QLabel>

namespace kestovane::SheetText {

QFont font(double points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void style(QWidget* widget, double points, NamedColor color, QFont::Weight weight)
{
    widget->setFont(font(points, weight));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, namedColor(color));
    widget->setPalette(palette);
}

QLabel* label(const QString& text, double points, NamedColor color, QFont::Weight weight)
{
    auto* label = new QLabel(text);
    // QLabel guesses the format by default; fixing it shows markup characters as typed.
    label->setTextFormat(Qt::PlainText);
    style(label, points, color, weight);
    return label;
}

} // namespace kestovane::SheetText
