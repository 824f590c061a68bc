/*
 * Shows the segue's state as two lines of text and turns the zoom and "Auto" controls back into
 * changes. Data runs one way: the model's stateChanged signal triggers refresh(), which rewrites
 * the texts, the slider and the button from the model. User input goes the other way, the zoom
 * through the setZoom callback and the automatic overlap straight to the model. refresh() also
 * stores the overlap that a later click on "Auto" applies, so the label and the click stay in
 * step.
 */
#include "segues/views/SegueTimelineStatusRow.h"

#include "analysis/AutomaticSegue.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "segues/SegueEditorModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace kestovane {

namespace {

const TextStyle kDigits = TypeScale::caption.digits();
const QChar kStatusRowEmDash(0x2014);
const QChar kMiddleDot(0x00B7);

// The slider counts hundredths of the zoom.
int sliderValue(double zoom)
{
    // Rounds rather than truncates, because a product such as 1.15 * 100 can land just below the
    // whole number.
    return int(std::lround(zoom * 100));
}

} // namespace

SegueTimelineStatusRow::SegueTimelineStatusRow(SegueEditorModel& model, std::function<void(double)> setZoom, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // Two lines: the segue's summary (and the third item) over the zoom, playhead and trim
    // readouts, so each text keeps its whole width at the editor's opening width.
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(20, 8, 20, 8);
    lines->setSpacing(4);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(16);
    auto* row = new QHBoxLayout;
    lines->addLayout(summaryRow);
    lines->addLayout(row);
    m_summary = TypeScale::label(QString(), kDigits, this);
    m_thirdItem = TypeScale::label(QString(), kDigits, namedColor(NamedColor::pink), this);
    m_zoomSlider = new QSlider(Qt::Horizontal, this);
    m_zoomSlider->setRange(sliderValue(SegueEditorModel::minTimelineZoom), sliderValue(SegueEditorModel::maxTimelineZoom));
    m_zoomSlider->setFixedWidth(130);
    m_zoomSlider->setToolTip(QStringLiteral("Timeline zoom"));
    m_zoomReset = new QPushButton(this);
    m_zoomReset->setFlat(true);
    // Inside a dialog, an auto-default button could be pressed by the Return key; this keeps
    // Return from resetting the zoom.
    m_zoomReset->setAutoDefault(false);
    m_zoomReset->setFont(TypeScale::font(kDigits, m_zoomReset->font()));
    m_zoomReset->setFixedWidth(46);
    m_zoomReset->setToolTip(QStringLiteral("Reset zoom"));
    TypeScale::setTextColor(m_zoomReset, namedColor(NamedColor::secondaryLabel));
    m_playhead = TypeScale::secondaryLabel(QString(), kDigits, this);
    m_trimSummary = TypeScale::secondaryLabel(QString(), kDigits, this);
    m_auto = new QPushButton(this);
    m_auto->setFlat(true);
    m_auto->setAutoDefault(false);
    m_auto->setFont(TypeScale::font(TypeScale::caption, m_auto->font()));
    TypeScale::setTextColor(m_auto, namedColor(NamedColor::secondaryLabel));

    // Each text keeps its whole width; the spacers give way first.
    for (QLabel* label : {m_summary, m_thirdItem, m_playhead, m_trimSummary}) {
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    }
    summaryRow->addStretch();
    summaryRow->addWidget(m_summary);
    summaryRow->addWidget(m_thirdItem);
    summaryRow->addStretch();
    row->addStretch();
    auto* zoomOut = TypeScale::secondaryLabel(QStringLiteral("\u2212"), TypeScale::caption, this);
    auto* zoomIn = TypeScale::secondaryLabel(QStringLiteral("+"), TypeScale::caption, this);
    row->addWidget(zoomOut);
    row->addWidget(m_zoomSlider);
    row->addWidget(zoomIn);
    row->addWidget(m_zoomReset);
    row->addSpacing(8);
    row->addWidget(m_playhead);
    row->addSpacing(8);
    row->addWidget(m_trimSummary);
    row->addWidget(m_auto);

    // Connected after setRange() above, which can itself move the slider's value, so building the
    // row does not call setZoom. The slider's whole numbers become a factor again here: 150 gives
    // 1.5.
    connect(m_zoomSlider, &QSlider::valueChanged, this, [setZoom](int value) { setZoom(value / 100.0); });
    connect(m_zoomReset, &QPushButton::clicked, this, [setZoom] { setZoom(1.0); });
    connect(m_auto, &QPushButton::clicked, this, [this] { applyAutomaticOverlap(m_model, m_automaticOverlap); });
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueTimelineStatusRow::refresh);
    // No signal has arrived yet, so the first texts have to be filled in by hand.
    refresh();
}

// The cases are tested in order: overlay mode first, then an overlap too small to matter, then one
// longer than track A, and last a plain overlap or a gap. A negative overlap means a gap between
// the tracks.
SegueTimelineStatusRow::Summary SegueTimelineStatusRow::summaryFor(const SegueEditorModel& model)
{
    const double overlap = model.overlapSeconds();
    if (model.mode() == SegueSettings::Mode::overlay) {
        const PlayoutItem& underneath = model.isTrackBOverlay() ? model.trackA() : model.trackB();
        // The title is appended instead of being passed through the format string, so a percent
        // sign in it stays plain text.
        return {QString::asprintf("Overlay starts %.1fs into ", model.overlayStartSeconds()) + underneath.title,
            namedColor(NamedColor::pink)};
    }
    // Anything within a tenth of a second either way counts as a clean join, which also keeps
    // "0.0s overlap" from being shown.
    if (std::abs(overlap) < 0.1) {
        return {QStringLiteral("Back to back"), namedColor(NamedColor::secondaryLabel)};
    }
    // An overlap longer than track A means that A begins after B does. With A lasting 10 s and an
    // overlap of 12 s, the text says that A starts 2.0s into B.
    if (overlap > model.trackADurationSeconds()) {
        return {model.trackA().title + QString::asprintf(" starts %.1fs into ", overlap - model.trackADurationSeconds())
                    + model.trackB().title,
            namedColor(NamedColor::pink)};
    }
    const QString drag = QStringLiteral(" ") + kStatusRowEmDash + QStringLiteral(" drag waveforms to adjust");
    if (overlap > 0) {
        return {QString::asprintf("%.1fs overlap", overlap) + drag, namedColor(NamedColor::orange)};
    }
    return {QString::asprintf("%.1fs gap", std::abs(overlap)) + drag, namedColor(NamedColor::blue)};
}

QString SegueTimelineStatusRow::zoomPercentText(double zoom)
{
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}

// Leaves overlay mode if it was on, since the overlap is a transition setting; the mode is set
// before the value.
void SegueTimelineStatusRow::applyAutomaticOverlap(SegueEditorModel& model, double seconds)
{
    model.setMode(SegueSettings::Mode::transition);
    model.setOverlapSeconds(seconds);
}

void SegueTimelineStatusRow::refresh()
{
    const Summary summary = summaryFor(m_model);
    m_summary->setText(summary.text);
    TypeScale::setTextColor(m_summary, summary.color);

    m_thirdItem->setVisible(m_model.hasThirdTrack());
    // The text is set even while the label is hidden, so it is current when shown. A negative
    // start reads as +0.0s.
    m_thirdItem->setText(QString::asprintf("Overlay @ +%.1fs", std::max(m_model.incomingOverlayStartSeconds(), 0.0)));

    {
        // Without the blocker, setValue() would emit valueChanged and send the rounded value back
        // through setZoom: a model zoom of 1.234 would come back as 1.23, merely from being
        // displayed.
        const QSignalBlocker quiet(m_zoomSlider);
        m_zoomSlider->setValue(sliderValue(m_model.timelineZoom()));
    }
    m_zoomReset->setText(zoomPercentText(m_model.timelineZoom()));
    m_playhead->setText(QString::asprintf("Playhead %.1fs", m_model.displayedPlayheadSeconds()));

    const bool transition = m_model.mode() == SegueSettings::Mode::transition;
    m_trimSummary->setVisible(transition);
    const QString dot = QStringLiteral(" ") + kMiddleDot + QStringLiteral(" ");
    // Two decimals, because a trim grip drag rounds its values to hundredths of a second.
    m_trimSummary->setText(QString::asprintf("Trim A end %.2fs", m_model.trimTrackAEndSeconds()) + dot
        + QString::asprintf("Trim B start %.2fs", m_model.trimTrackBStartSeconds()) + dot
        + QString::asprintf("Fade A %.2fs", m_model.trackAFadeOutSeconds()) + dot
        + QString::asprintf("Fade B %.2fs", m_model.trackBFadeInSeconds()));

    // The automatic overlap is computed from both scans, so the button stays hidden until both
    // tracks have an analysis.
    const bool analysed = m_model.analysisA() && m_model.analysisB();
    m_auto->setVisible(analysed);
    if (analysed) {
        // Kept unrounded: the button shows one decimal, but a click applies the full value.
        m_automaticOverlap = automaticOverlapSeconds(m_model.analysisA()->scan, m_model.analysisB()->scan);
        m_auto->setText(QString::asprintf("Auto (%.1fs)", m_automaticOverlap));
    }
    // The texts change widths at the playhead's pace; lay them out before the next paint.
    layout()->activate();
}

} // namespace kestovane
