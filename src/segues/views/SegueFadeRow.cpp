/*
 * Edits one fade of the segue, the one out of track A or the one into track B, chosen once at
 * construction. The Off button, the presets and the custom field end in the same model setter for
 * that side, and the model's stateChanged signal runs refresh, which rewrites the caption and the
 * field. The row stores no length of its own, so the model must outlive it.
 */
#include "segues/views/SegueFadeRow.h"

#include "platform/views/TypeScale.h"
#include "segues/SegueEditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // Keeps the Return key of a surrounding dialog from pressing a focused button of this row.
    button->setAutoDefault(false);
    button->setFont(TypeScale::font(TypeScale::caption, button->font()));
    return button;
}

} // namespace

SegueFadeRow::SegueFadeRow(SegueEditorModel& model, Fade fade, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_fade(fade)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_caption = TypeScale::secondaryLabel(QString(), TypeScale::caption, this);
    m_caption->setWordWrap(false);
    // With its width ignored, a long track title is cut off instead of widening the row.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_caption, 1);
    m_off = smallButton(QStringLiteral("Off"), this);
    row->addWidget(m_off);
    connect(m_off, &QPushButton::clicked, this, [this] { setSeconds(0); });
    // Paired with presets by index, so the two must keep the same order and number.
    const QString titles[] = {QStringLiteral("0.5s"), QStringLiteral("1s"), QStringLiteral("2s")};
    for (std::size_t index = 0; index < presets.size(); ++index) {
        m_presets[index] = smallButton(titles[index], this);
        row->addWidget(m_presets[index]);
        connect(m_presets[index], &QPushButton::clicked, this, [this, index] { applyPreset(presets[index]); });
    }
    m_custom = new QLineEdit(this);
    m_custom->setPlaceholderText(QStringLiteral("Custom"));
    m_custom->setFixedWidth(90);
    row->addWidget(m_custom);
    connect(m_custom, &QLineEdit::editingFinished, this, &SegueFadeRow::readCustomField);
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueFadeRow::refresh);
    refresh();
}

double SegueFadeRow::presetSeconds(double preset, double playableSeconds)
{
    // Caps the preset at 0.05 s less than the playable length, or at zero for a shorter track: 2 s
    // on 1.5 s playable gives 1.45, and on 0.03 s gives 0.
    return std::min(preset, std::max(playableSeconds - 0.05, 0.0));
}

void SegueFadeRow::applyFadeOutPreset(SegueEditorModel& model, double preset)
{
    model.setTrackAFadeOutSeconds(presetSeconds(preset, model.trackAPlayableSeconds()));
}

void SegueFadeRow::applyFadeInPreset(SegueEditorModel& model, double preset)
{
    model.setTrackBFadeInSeconds(presetSeconds(preset, model.trackBPlayableSeconds()));
}

QString SegueFadeRow::fieldText(double seconds)
{
    const QLocale locale;
    QString text = locale.toString(seconds, 'f', 2);
    // At most two decimals, without trailing zeros: 0.5 rather than 0.50, 1 rather than 1.00.
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        // The loop stops at the decimal point, so 10.00 becomes 10 and keeps its own zero.
        while (text.endsWith(locale.zeroDigit())) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

double SegueFadeRow::seconds() const
{
    return m_fade == Fade::outOfA ? m_model.trackAFadeOutSeconds() : m_model.trackBFadeInSeconds();
}

void SegueFadeRow::setSeconds(double seconds)
{
    if (m_fade == Fade::outOfA) {
        m_model.setTrackAFadeOutSeconds(seconds);
    } else {
        m_model.setTrackBFadeInSeconds(seconds);
    }
}

void SegueFadeRow::applyPreset(double preset)
{
    if (m_fade == Fade::outOfA) {
        applyFadeOutPreset(m_model, preset);
    } else {
        applyFadeInPreset(m_model, preset);
    }
}

// Text that does not read as a number leaves the fade as it was.
void SegueFadeRow::readCustomField()
{
    bool ok = false;
    const double typed = QLocale().toDouble(m_custom->text().trimmed(), &ok);
    // QLocale also reads words such as inf and nan as numbers, which the finite check turns away.
    // A typed 0.456 goes to the model as 0.46.
    if (ok && std::isfinite(typed)) {
        setSeconds(std::round(typed * 100) / 100);
    }
    // Read back from the model, so the field shows the length in force, also after text that was
    // refused.
    m_custom->setText(fieldText(seconds()));
}

void SegueFadeRow::refresh()
{
    const bool outOfA = m_fade == Fade::outOfA;
    const QString& title = outOfA ? m_model.trackA().title : m_model.trackB().title;
    m_caption->setText((outOfA ? QStringLiteral("Fade out ") : QStringLiteral("Fade in ")) + title
        + QString::asprintf(": %.2fs", seconds()));
    // Typing is not overwritten; the field shows the fade again once it is left.
    if (!m_custom->hasFocus()) {
        m_custom->setText(fieldText(seconds()));
    }
}

} // namespace kestovane
