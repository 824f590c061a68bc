/*
 * Builds the text and symbol labels and the main button's look from the platform's type scale,
 * named colours and symbol pixmaps; no function here keeps state between calls.
 */
#include "onboarding/views/OnboardingLabels.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"

#include <QLabel>
#include <QPushButton>

namespace kestovane::OnboardingLabels {

QLabel* text(const QString& text, int pixelSize, QWidget* parent, QFont::Weight weight)
{
    return TypeScale::label(text, TextStyle{pixelSize, weight}, parent);
}

QLabel* secondary(const QString& value, int pixelSize, QWidget* parent)
{
    return TypeScale::secondaryLabel(value, TextStyle{pixelSize}, parent);
}

QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent, int frameWidth)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // The device pixel ratio is read once, so the pixmap suits the ratio the label has when it is
    // created.
    label->setPixmap(SymbolIcons::pixmap(name, QSize(size, size), color, label->devicePixelRatioF()));
    // With size 16 and frameWidth 24 the label is 24 by 16 and the symbol sits centred in it.
    label->setFixedSize(frameWidth > 0 ? frameWidth : size, size);
    return label;
}

void makeProminent(QPushButton* button)
{
    const QString accent = namedColor(NamedColor::accent).name();
    button->setMinimumHeight(28);
    // The accent is written into the style as fixed colour text, so a changed accent needs another
    // call.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 16px; font-weight: 600; }"
        "QPushButton:pressed { background: %2; }"
        "QPushButton:disabled { background: rgba(255, 255, 255, 0.10); color: rgba(255, 255, 255, 0.35); }")
                              .arg(accent, namedColor(NamedColor::accent).darker(120).name()));
}

} // namespace kestovane::OnboardingLabels
