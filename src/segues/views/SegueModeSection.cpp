/*
 * Builds the controls of both segue modes once and then shows the set that fits the model's
 * current mode. User input goes straight to the SegueEditorModel, and its stateChanged runs
 * refresh, which sets the mode buttons, visibility, texts and slider from the model again. The
 * ducking blocks, gain cards and fade rows get the same model and are not updated by refresh here.
 * Each mode's container has to exist before the helper that fills it runs, because
 * makeOverlayStart and makeTrimHint use it as parent.
 */
#include "segues/views/SegueModeSection.h"

#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/TypeScale.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueDuckingBlock.h"
#include "segues/views/SegueFadeRow.h"
#include "segues/views/SegueGainCard.h"
#include "segues/views/SegueValueSlider.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane {

namespace {

// Installs the layout on its owner at once, so widgets added to it become the owner's children.
// The zero margins let nested columns line up with the panel's edges.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

SegueModeSection::SegueModeSection(SegueEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    QVBoxLayout* layout = column(this, 10);
    layout->addWidget(makeModePicker(), 0, Qt::AlignHCenter);

    m_transitionDucking = new SegueDuckingBlock(model, QStringLiteral("Duck songs under attached overlay"), this);
    layout->addWidget(m_transitionDucking);

    auto* gains = new QHBoxLayout();
    gains->setSpacing(14);
    m_firstGain = new SegueGainCard(model, SegueGainCard::Which::first, this);
    m_secondGain = new SegueGainCard(model, SegueGainCard::Which::second, this);
    gains->addWidget(m_firstGain, 1);
    gains->addWidget(m_secondGain, 1);
    layout->addLayout(gains);

    // The overlay controls share one container, so refresh can show or hide them with a single
    // call; m_transitionControls does the same for the other mode. The gain cards sit outside both
    // because both modes use them.
    m_overlayControls = new QWidget(this);
    QVBoxLayout* overlay = column(m_overlayControls, 8);
    overlay->addWidget(makeOverlayStart());
    m_overlayDucking = new SegueDuckingBlock(model, QStringLiteral("Duck song under overlay"), m_overlayControls);
    overlay->addWidget(m_overlayDucking);
    m_overlayNote = TypeScale::secondaryLabel(QString(), TypeScale::caption2, m_overlayControls);
    overlay->addWidget(m_overlayNote);
    layout->addWidget(m_overlayControls);

    m_transitionControls = new QWidget(this);
    QVBoxLayout* transition = column(m_transitionControls, 10);
    transition->addWidget(makeTrimHint());
    m_fadeOut = new SegueFadeRow(model, SegueFadeRow::Fade::outOfA, m_transitionControls);
    m_fadeIn = new SegueFadeRow(model, SegueFadeRow::Fade::intoB, m_transitionControls);
    transition->addWidget(m_fadeOut);
    transition->addWidget(m_fadeIn);
    layout->addWidget(m_transitionControls);

    // The first refresh is called by hand, since the model may emit nothing until something
    // changes and the panel would otherwise start with empty texts and both containers visible.
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueModeSection::refresh);
    refresh();
}

QWidget* SegueModeSection::makeModePicker()
{
    auto* picker = new QWidget(this);
    auto* row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(TypeScale::label(QStringLiteral("Mode"), TypeScale::body, picker));
    row->addSpacing(10);
    // Two exclusive buttons drawn as one segmented control: the chosen one in the accent colour.
    auto* segments = new QWidget(picker);
    // The style rules select by this name, so they reach this widget and the buttons inside it but
    // no other button of the panel. Renaming it here means renaming it in the style sheet too.
    segments->setObjectName(QStringLiteral("segueModeSegments"));
    segments->setAttribute(Qt::WA_StyledBackground);
    segments->setStyleSheet(
        QStringLiteral("#segueModeSegments { background: %1; border-radius: 7px; }"
                       "#segueModeSegments QPushButton { border: none; border-radius: 5px; padding: 3px 14px;"
                       " background: transparent; color: %2; }"
                       "#segueModeSegments QPushButton:checked { background: %3; color: white; }")
            .arg(styleSheetColor(namedColor(NamedColor::controlBackground)),
                styleSheetColor(namedColor(NamedColor::primaryLabel)), styleSheetColor(namedColor(NamedColor::accent))));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    // A QButtonGroup is exclusive by default: checking one button unchecks the other, and a click
    // on the checked one leaves it checked.
    auto* group = new QButtonGroup(picker);
    m_transitionButton = new QPushButton(QStringLiteral("Transition"), segments);
    m_overlayButton = new QPushButton(QStringLiteral("Overlay"), segments);
    for (QPushButton* button : {m_transitionButton, m_overlayButton}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumWidth(110);
        group->addButton(button);
        segmentRow->addWidget(button);
    }
    row->addWidget(segments);
    // Uses clicked, which setChecked does not emit, so the check refresh sets can never write the
    // mode back to the model.
    connect(m_transitionButton, &QPushButton::clicked, this,
        [this] { m_model.setMode(SegueSettings::Mode::transition); });
    connect(m_overlayButton, &QPushButton::clicked, this, [this] { m_model.setMode(SegueSettings::Mode::overlay); });
    return picker;
}

QWidget* SegueModeSection::makeOverlayStart()
{
    auto* box = new QWidget(m_overlayControls);
    QVBoxLayout* rows = column(box, 8);
    m_overlayStart = TypeScale::secondaryLabel(QString(), TypeScale::caption, box);
    // Without wrapping and with its width ignored, a line holding two long titles stays one line
    // and does not force the panel wider.
    m_overlayStart->setWordWrap(false);
    m_overlayStart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rows->addWidget(m_overlayStart);
    // The upper limit is only the one at construction; refresh replaces it, as the limit can
    // change with the model.
    m_overlayStartSlider = new SegueValueSlider(0, m_model.overlayStartLimitSeconds(), 0.1, box);
    rows->addWidget(m_overlayStartSlider);
    connect(m_overlayStartSlider, &SegueValueSlider::valueEdited, this,
        [this](double seconds) { m_model.setOverlayStartSeconds(seconds); });
    return box;
}

QWidget* SegueModeSection::makeTrimHint()
{
    auto* box = new QWidget(m_transitionControls);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_trimHint = TypeScale::secondaryLabel(QString(), TypeScale::caption, box);
    row->addWidget(m_trimHint, 1);
    m_clearSelection = new QPushButton(QStringLiteral("Clear Selection"), box);
    m_clearSelection->setAutoDefault(false);
    m_clearSelection->setFont(TypeScale::font(TypeScale::caption, m_clearSelection->font()));
    row->addWidget(m_clearSelection);
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { clearTrimSelection(m_model); });
    return box;
}

// The titles are joined on and not put through a format, so a percent sign in a title stays as it
// is. With no trim selected, the switch falls through to the general hint.
QString SegueModeSection::trimHintText(const SegueEditorModel& model)
{
    switch (model.trimSelection()) {
    case SegueEditorModel::TrimSelection::trackA:
        return QStringLiteral("Editing ") + model.trackA().title
            + QStringLiteral(" outro trim. Drag the orange edge grip left or right.");
    case SegueEditorModel::TrimSelection::trackB:
        return QStringLiteral("Editing ") + model.trackB().title
            + QStringLiteral(" intro trim. Drag the green edge grip left or right.");
    case SegueEditorModel::TrimSelection::none:
        break;
    }
    return QStringLiteral("Drag the orange and green edge grips on the waveform to quickly clip the outro or intro.");
}

QString SegueModeSection::overlayNoteText(const SegueEditorModel& model)
{
    return model.isTrackBOverlay()
        ? QStringLiteral("Kestovane will move the shorter overlay above the longer track when saved.")
        : QStringLiteral("Overlay mode layers the shorter track over the longer track without shifting playout timing.");
}

void SegueModeSection::clearTrimSelection(SegueEditorModel& model)
{
    model.setTrimSelection(SegueEditorModel::TrimSelection::none);
}

// Sets everything from the model and writes nothing to it, so it may run at any time and any
// number of times. The texts of the hidden mode are kept up to date as well, so a mode switch
// shows no old values.
void SegueModeSection::refresh()
{
    const bool overlay = m_model.mode() == SegueSettings::Mode::overlay;
    {
        // Both buttons are silenced because checking one also unchecks the other, and each change
        // would emit toggled. Only the wanted button is set; the group takes care of its partner.
        const QSignalBlocker quietA(m_transitionButton);
        const QSignalBlocker quietB(m_overlayButton);
        (overlay ? m_overlayButton : m_transitionButton)->setChecked(true);
    }
    m_transitionDucking->setVisible(!overlay && m_model.hasThirdTrack());
    m_overlayControls->setVisible(overlay);
    m_transitionControls->setVisible(!overlay);
    // The cast holds because the constructor installs a QVBoxLayout through column(); another kind
    // of layout there would break this line.
    static_cast<QVBoxLayout*>(layout())->setSpacing(overlay ? 8 : 10);

    // The on-top item is A unless the model reports B as the overlay. With a start of 12.34 the
    // line reads "Start <on top> 12.3s into <beneath>".
    const bool swapped = m_model.isTrackBOverlay();
    const PlayoutItem& onTop = swapped ? m_model.trackB() : m_model.trackA();
    const PlayoutItem& beneath = swapped ? m_model.trackA() : m_model.trackB();
    m_overlayStart->setText(QStringLiteral("Start ") + onTop.title
        + QString::asprintf(" %.1fs into ", m_model.overlayStartSeconds()) + beneath.title);
    // The range goes first, so the value is shown against the limit it belongs to. If the limit
    // grows from 30 to 90 and the start is 60, the old end of 30 would otherwise still apply.
    m_overlayStartSlider->setMaximumValue(m_model.overlayStartLimitSeconds());
    m_overlayStartSlider->showValue(m_model.overlayStartSeconds());
    m_overlayNote->setText(overlayNoteText(m_model));

    m_trimHint->setText(trimHintText(m_model));
    m_clearSelection->setVisible(m_model.trimSelection() != SegueEditorModel::TrimSelection::none);
}

} // namespace kestovane
