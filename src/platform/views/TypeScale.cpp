/*
 * Builds fonts and labels in layers: each label variant starts from the basic plain-text one and
 * then adds wrapping or a colour. Colours go through the widget's palette.
 */
#include "platform/views/TypeScale.h"

#include "platform/views/NamedColor.h"

#include <QFontDatabase>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kestovane::TypeScale {

QFont fixedWidthFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Families are tried in order, so the desktop's fixed face stays as the fallback behind the
    // preferred one.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), font.family()});
    return font;
}

QFont font(const TextStyle& style, const QFont& base)
{
    QFont font = style.monospacedDigits ? fixedWidthFont() : base;
    font.setPixelSize(style.pixelSize);
    font.setWeight(style.weight);
    return font;
}

QFont scaled(const QFont& base, double factor)
{
    QFont font = base;
    // Qt reports -1 for the size unit a font was not set in, so the unit in use has to be scaled.
    // In pixels, 13 at 1.5 gives 19.5 and rounds to 20; the floor of 1 keeps a small factor from
    // asking for size 0.
    if (base.pixelSize() > 0) {
        font.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * factor))));
    } else {
        font.setPointSizeF(base.pointSizeF() * factor);
    }
    return font;
}

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(style, label->font()));
    return label;
}

QLabel* label(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    QLabel* made = label(text, style, parent);
    setTextColor(made, color);
    return made;
}

QLabel* secondaryLabel(const QString& text, const TextStyle& style, QWidget* parent)
{
    QLabel* made = label(text, style, namedColor(NamedColor::secondaryLabel), parent);
    made->setWordWrap(true);
    return made;
}

QLabel* fadedLabel(const QString& text, const TextStyle& style, QWidget* parent)
{
    QLabel* made = label(text, style, parent);
    made->setWordWrap(true);
    QColor faded = made->palette().color(QPalette::WindowText);
    faded.setAlphaF(0.6f);
    setTextColor(made, faded);
    return made;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starting from the current palette keeps the colours of the other roles.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace kestovane::TypeScale
