/*
 * Pairs type styles with named colours to make the sheet's labels, so that its views share one
 * look instead of each setting fonts and colours.
 */
#include "statistics/views/StatisticsText.h"

#include "onboarding/views/OnboardingLabels.h"
#include "platform/views/WrappingTextLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QFontDatabase>
#include <QLabel>

namespace kestovane::StatisticsText {

QLabel* captionHeading(const QString& text, QWidget* parent)
{
    return TypeScale::label(text, TypeScale::caption.weighted(QFont::DemiBold), namedColor(NamedColor::secondaryLabel), parent);
}

QLabel* figure(QWidget* parent)
{
    // Starts empty; the caller sets the text once it has a value.
    return TypeScale::label(QString(), TextStyle{18, QFont::Bold}.digits(), parent);
}

WrappingTextLabel* wrappingCaption(QWidget* parent)
{
    auto* label = new WrappingTextLabel(parent);
    // Starts from the label's own font, so only the size changes and the family is kept.
    QFont font = label->font();
    font.setPixelSize(OnboardingLabels::kCaption);
    label->setFont(font);
    label->setTextColor(namedColor(NamedColor::secondaryLabel));
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    return TypeScale::label(text, TypeScale::headline, parent);
}

void setColor(QWidget* label, const QColor& color)
{
    // Goes through the same helper as the other labels, so callers need not know how the colour is
    // applied.
    TypeScale::setTextColor(label, color);
}

} // namespace kestovane::StatisticsText
