/*
 * Stacks four labels, for word, title, artist and duration, as one vertically centred block. The
 * constructor fixes fonts and colours, and setContent then fills all four lines at once and hides
 * the artist or duration line when there is nothing to show. The text getters read the labels
 * themselves, so there is no second copy of the content to keep in step.
 */
#include "segues/views/SegueLaneCaption.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

namespace {

QLabel* captionLabel(QWidget* parent, Qt::Alignment alignment, int pixelSize, QFont::Weight weight)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

SegueLaneCaption::SegueLaneCaption(Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , m_word(captionLabel(this, alignment, 10, QFont::DemiBold))
    , m_title(captionLabel(this, alignment, 13, QFont::DemiBold))
    , m_artist(captionLabel(this, alignment, 10, QFont::Normal))
    , m_duration(captionLabel(this, alignment, 10, QFont::Normal))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // This stretch and the one after the labels share the spare height, which keeps the lines
    // centred even when one or two are hidden.
    layout->addStretch();
    for (QLabel* label : {m_word, m_title, m_artist, m_duration}) {
        layout->addWidget(label);
    }
    layout->addStretch();
    // Replaces the font captionLabel gave this label; the pixel size has to be set again because
    // it belongs to the font.
    QFont digits = TypeScale::fixedWidthFont();
    digits.setPixelSize(10);
    m_duration->setFont(digits);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    for (QLabel* label : {m_word, m_artist, m_duration}) {
        setLabelColor(label, secondary);
    }
    setTitleColor(namedColor(NamedColor::primaryLabel));
}

void SegueLaneCaption::setContent(const QString& word, const QString& title, const std::optional<QString>& artist,
    std::optional<double> durationSeconds)
{
    m_word->setText(word);
    m_title->setText(title);
    m_artist->setText(artist.value_or(QString()));
    m_artist->setVisible(artist.has_value());
    // An absent, infinite or NaN length hides the line. A length of 183.6 is shown as "184s". An
    // artist that is present but empty, by contrast, keeps its line as a blank one.
    const bool showDuration = durationSeconds && std::isfinite(*durationSeconds);
    m_duration->setText(showDuration ? QStringLiteral("%1s").arg(*durationSeconds, 0, 'f', 0) : QString());
    m_duration->setVisible(showDuration);
}

void SegueLaneCaption::setTitleColor(const QColor& color)
{
    setLabelColor(m_title, color);
}

QColor SegueLaneCaption::titleColor() const
{
    return m_title->palette().color(QPalette::WindowText);
}

QString SegueLaneCaption::wordText() const
{
    return m_word->text();
}

QString SegueLaneCaption::titleText() const
{
    return m_title->text();
}

QString SegueLaneCaption::durationText() const
{
    // Asks whether the line would show if this widget were shown, so the answer is right even
    // before the caption itself is on screen.
    return m_duration->isVisibleTo(this) ? m_duration->text() : QString();
}

} // namespace kestovane
