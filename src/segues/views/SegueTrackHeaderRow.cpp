/*
 * Fills the captions above the timeline and the preview status between them. Two refresh paths
 * share the work: a model change runs refresh(), which rewrites the captions and ends in
 * refreshStatus(), while the engine's signals run refreshStatus() alone, so playback never
 * rebuilds the captions. The captions follow the lanes rather than the track letters, so in
 * overlay mode the item on top comes first.
 */
#include "segues/views/SegueTrackHeaderRow.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueLaneCaption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestovane {

namespace {

// In logical pixels; the dot's pixmap holds twice as many in each direction.
constexpr int kDotSize = 6;

QLabel* smallLabel(QWidget* parent, const QColor& color)
{
    auto* label = new QLabel(parent);
    // QLabel would otherwise guess the format, and a failure message containing something like
    // markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(9);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QPixmap dotPixmap(const QColor& color)
{
    QPixmap pixmap(kDotSize * 2, kDotSize * 2);
    // Must be set before the painter is opened, so that the drawing below uses logical units: the
    // 6 by 6 ellipse then fills all 12 by 12 pixels.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, which would show around the circle.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, kDotSize, kDotSize));
    return pixmap;
}

// An analysis that is absent becomes an absent duration rather than zero, so the caption can tell
// unknown from empty.
std::optional<double> durationOf(const std::optional<AudioAnalysis>& analysis)
{
    return analysis ? std::optional(analysis->waveform.duration) : std::nullopt;
}

} // namespace

SegueTrackHeaderRow::SegueTrackHeaderRow(SegueEditorModel& model, SeguePreviewEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_engine(engine)
    , m_first(new SegueLaneCaption(Qt::AlignLeading, this))
    , m_second(new SegueLaneCaption(Qt::AlignTrailing, this))
    , m_third(new SegueLaneCaption(Qt::AlignTrailing, this))
    , m_dot(new QLabel(this))
    , m_status(smallLabel(this, namedColor(NamedColor::secondaryLabel)))
{
    // The arrow, the status line and the hint are stacked in one widget, so the outer row can
    // centre them as a unit between its two stretches.
    auto* status = new QWidget(this);
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(4);
    auto* arrow = new QLabel(status);
    arrow->setPixmap(SymbolIcons::pixmap(QStringLiteral("arrow.right"), QSize(20, 20), namedColor(NamedColor::blue), 2));
    arrow->setAlignment(Qt::AlignCenter);
    statusColumn->addWidget(arrow);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(4);
    statusLine->addStretch();
    statusLine->addWidget(m_dot);
    statusLine->addWidget(m_status);
    statusLine->addStretch();
    statusColumn->addLayout(statusLine);
    QLabel* hint = smallLabel(status, namedColor(NamedColor::secondaryLabel, 0.5));
    hint->setText(QStringLiteral("SPACE to preview"));
    hint->setAlignment(Qt::AlignCenter);
    statusColumn->addWidget(hint);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(m_first, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(status, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(m_second, 0, Qt::AlignVCenter);
    row->addWidget(m_third, 0, Qt::AlignVCenter);
    m_third->setTitleColor(namedColor(NamedColor::pink));

    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueTrackHeaderRow::refresh);
    // Playing state, phase and failure have separate signals, and the status line and dot depend
    // on all three. refreshStatus() reads the current values anew each time, so the order in which
    // the signals arrive does not matter.
    connect(&m_engine, &SeguePreviewEngine::isPlayingChanged, this, &SegueTrackHeaderRow::refreshStatus);
    connect(&m_engine, &SeguePreviewEngine::previewPhaseChanged, this, &SegueTrackHeaderRow::refreshStatus);
    connect(&m_engine, &SeguePreviewEngine::failureMessageChanged, this, &SegueTrackHeaderRow::refreshStatus);
    refresh();
}

QString SegueTrackHeaderRow::previewStatusText(SeguePreviewEngine::PreviewPhase phase)
{
    using Phase = SeguePreviewEngine::PreviewPhase;
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("Press SPACE to preview");
    case Phase::playingA:
        return QStringLiteral("Playing track A tail...");
    case Phase::overlap:
        return QStringLiteral("Overlapping...");
    case Phase::playingB:
        return QStringLiteral("Playing track B head...");
    case Phase::done:
        return QStringLiteral("Preview complete");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new phase is left out.
    return {};
}

QString SegueTrackHeaderRow::statusText() const
{
    return m_status->text();
}

void SegueTrackHeaderRow::refresh()
{
    const bool overlay = m_model.mode() == SegueSettings::Mode::overlay;
    // When track B is the overlay, the two items trade places. Title, artist and duration must all
    // follow the same flag, or a caption would show one track's name with the other's length.
    const bool swapped = m_model.isTrackBOverlay();
    const PlayoutItem& first = swapped ? m_model.trackB() : m_model.trackA();
    const PlayoutItem& second = swapped ? m_model.trackA() : m_model.trackB();
    m_first->setContent(overlay ? QStringLiteral("OVERLAY") : QStringLiteral("TRACK A"), first.title, first.artist,
        durationOf(swapped ? m_model.analysisB() : m_model.analysisA()));
    m_second->setContent(overlay ? QStringLiteral("UNDERLAY") : QStringLiteral("TRACK B"), second.title, second.artist,
        durationOf(swapped ? m_model.analysisA() : m_model.analysisB()));
    const PlayoutItem* third = m_model.thirdItem();
    // Without a third item the caption is hidden and keeps its old content, which is replaced
    // before it is shown with a new item's details.
    m_third->setVisible(third != nullptr);
    if (third) {
        m_third->setContent(QStringLiteral("OVERLAY"), third->title, third->artist,
            durationOf(m_model.analysisIncomingOverlayPartner()));
    }
    refreshStatus();
}

void SegueTrackHeaderRow::refreshStatus()
{
    const QString failure = m_engine.failureMessage();
    // A failure message takes precedence over the phase text, whatever the phase. The dot below
    // ignores the message and follows isPlaying() alone.
    m_status->setText(failure.isEmpty() ? previewStatusText(m_engine.previewPhase()) : failure);
    m_dot->setPixmap(dotPixmap(m_engine.isPlaying() ? namedColor(NamedColor::green)
                                                    : namedColor(NamedColor::secondaryLabel, 0.3)));
}

} // namespace kestovane
