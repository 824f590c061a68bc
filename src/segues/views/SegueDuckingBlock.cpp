/*
 * Shows and edits the overlay ducking values of the segue editor model: whether ducking is on, how
 * deep it goes and how long its fade lasts. Data runs in a circle: a control calls a setter on the
 * model, the model's stateChanged signal runs refresh, and refresh writes the model's values back
 * into the controls. The widget keeps no copy of the values, so the model must outlive it.
 */
#include "segues/views/SegueDuckingBlock.h"

#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueGainCard.h"
#include "segues/views/SegueValueSlider.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane {

namespace {

const QColor kCardFill(0, 0, 0, 20);

// A caption row: the name, a flexible space and the value in secondary grey.
QLabel* addCaptionRow(QVBoxLayout* column, const QString& name, QWidget* parent)
{
    // The row is built without a parent; addLayout hands it to the column, while both labels are
    // given the parent widget. The returned value label starts empty and refresh fills it in.
    auto* row = new QHBoxLayout();
    row->addWidget(TypeScale::label(name, TypeScale::caption, parent));
    row->addStretch();
    QLabel* value = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), parent);
    row->addWidget(value);
    column->addLayout(row);
    return value;
}

} // namespace

SegueDuckingBlock::SegueDuckingBlock(SegueEditorModel& model, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_enabled = new QCheckBox(title, this);
    m_enabled->setIcon(SymbolIcons::icon(QStringLiteral("arrow.down.circle"), namedColor(NamedColor::primaryLabel)));
    column->addWidget(m_enabled);

    m_card = new RoundedPanel(kCardFill, 8, this);
    auto* rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(6);
    m_amount = addCaptionRow(rows, QStringLiteral("Duck Amount"), m_card);
    m_amountSlider = new SegueValueSlider(0, 0.9, 0.05, m_card);
    rows->addWidget(m_amountSlider);
    m_fade = addCaptionRow(rows, QStringLiteral("Fade"), m_card);
    m_fadeSlider = new SegueValueSlider(0.05, 1.5, 0.05, m_card);
    rows->addWidget(m_fadeSlider);
    column->addWidget(m_card);

    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_model.setOverlayDuckingEnabled(on); });
    connect(m_amountSlider, &SegueValueSlider::valueEdited, this,
        [this](double reduction) { m_model.setOverlayDuckingReduction(reduction); });
    connect(m_fadeSlider, &SegueValueSlider::valueEdited, this,
        [this](double seconds) { m_model.setOverlayDuckingFadeSeconds(seconds); });
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueDuckingBlock::refresh);
    // No signal has arrived yet, so this first call gives the labels, sliders and card visibility
    // their opening state.
    refresh();
}

QWidget& SegueDuckingBlock::card() const
{
    return *m_card;
}

void SegueDuckingBlock::refresh()
{
    {
        // setChecked emits toggled when the state changes, and that would send the model's own
        // value back to its setter. The block ends the silence before the rest of refresh.
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setChecked(m_model.overlayDuckingEnabled());
    }
    m_card->setVisible(m_model.overlayDuckingEnabled());
    m_amount->setText(SegueGainCard::percentText(m_model.overlayDuckingReduction()));
    m_fade->setText(QString::asprintf("%.2fs", m_model.overlayDuckingFadeSeconds()));
    m_amountSlider->showValue(m_model.overlayDuckingReduction());
    m_fadeSlider->showValue(m_model.overlayDuckingFadeSeconds());
}

} // namespace kestovane
