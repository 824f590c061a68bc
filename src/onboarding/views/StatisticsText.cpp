/*
 * Gives the statistics sheet one shared look for its headings, captions, figures and headlines.
 * The callers supply the text and the parent, and colours are set through the palette by
 * setColor().
 */
#include "onboarding/views/StatisticsText.h"

#include "onboarding/views/OnboardingLabels.h"
#include "onboarding/views/WrappingTextLabel.h"
#include "platform/views/NamedColor.h"

#include <QFontDatabase>
#include <QLabel>

namespace kestovane::StatisticsText {

QLabel* captionHeading(const QString& text, QWidget* parent)
{
    QLabel* label = OnboardingLabels::text(text, OnboardingLabels::kCaption, parent, QFont::DemiBold);
    setColor(label, namedColor(NamedColor::secondaryLabel));
    return label;
}

QLabel* figure(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // The system's fixed-pitch face gives digits one width, so a changing number of the same
    // length does not shift.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

WrappingTextLabel* wrappingCaption(QWidget* parent)
{
    auto* label = new WrappingTextLabel(parent);
    QFont font = label->font();
    font.setPixelSize(OnboardingLabels::kCaption);
    label->setFont(font);
    label->setTextColor(namedColor(NamedColor::secondaryLabel));
    return label;
}

QLabel* headline(const QString& text, QWidget* parent)
{
    return OnboardingLabels::text(text, kHeadline, parent, QFont::DemiBold);
}

void setColor(QWidget* label, const QColor& color)
{
    // Works on a copy of the label's palette and replaces only its text role, so the other roles
    // stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace kestovane::StatisticsText
