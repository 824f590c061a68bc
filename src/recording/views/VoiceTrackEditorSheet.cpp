/*
 * Shows a window-modal dialog that edits a private copy of one take: its title, two trims and a
 * preview of the part kept. The trims are held as seconds cut from each end, and clip start and
 * end are derived from them and the current duration. Button clicks, Space, waveform drags and
 * taps, clock ticks and the finished analysis change that state, and sync() then pushes it to the
 * widgets. The first show starts the analysis, whose decoded length replaces the stored one in the
 * calculations. The manager is told of changes in save() alone, so cancelling leaves the take as
 * it was.
 */
#include "recording/views/VoiceTrackEditorSheet.h"

#include "analysis/AudioAnalysisRequests.h"
#include "platform/views/ClipTimeText.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TimeReadoutPill.h"
#include "platform/views/TypeScale.h"
#include "recording/VoiceTrackManager.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

namespace {

constexpr int kInset = 18;

// The clip panel's rounded control-coloured background.
class ControlPanel final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Replaces QFrame's own painting, so no frame line is drawn, and looks the colour up again at
    // each paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, namedColor(NamedColor::controlBackground));
    }
};

} // namespace

// The trims and the playhead are read from m_draft because `track` has already been moved from,
// which relies on m_draft being declared before them. The playhead starts at the left trim, but at
// least 0.1 s before the stored end: a 10 s take with a left trim of 12 starts it at 9.9.
VoiceTrackEditorSheet::VoiceTrackEditorSheet(VoiceTrackManager& manager, VoiceTrackItem track, Services services,
    std::function<void(const VoiceTrackItem&)> onSave, QWidget* parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_services(std::move(services))
    , m_onSave(std::move(onSave))
    , m_clock(Clock::shared())
    , m_draft(std::move(track))
    , m_leftTrim(m_draft.trimStartSeconds)
    , m_rightTrim(m_draft.trimEndSeconds)
    , m_previewTime(std::min(std::max(m_draft.trimStartSeconds, 0.0), std::max(m_draft.durationSeconds - 0.1, 0.0)))
    , m_space(new SpaceKeyInterceptor(this))
{
    setWindowTitle(QStringLiteral("Edit Voice Track"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(680, 460);
    // A click on an empty part of the sheet then takes the keyboard away from the title field, so
    // that Space previews again instead of being typed.
    setFocusPolicy(Qt::ClickFocus);
    m_space->onSpace = [this] { handleSpaceKey(); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeSheetDivider(this));
    column->addWidget(makeBody(), 1);
    // Must come after the header and the body are built, since sync() dereferences their labels,
    // pills and buttons unchecked.
    sync();
}

// The tick callback captures this sheet, so the timer must not outlive it.
VoiceTrackEditorSheet::~VoiceTrackEditorSheet()
{
    stopPreviewTimer();
}

QWidget* VoiceTrackEditorSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(12);

    auto* tile = new QLabel(header);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(SymbolIcons::pixmap(QStringLiteral("slider.horizontal.3"), QSize(20, 20), namedColor(NamedColor::orange)));
    QColor tileBackground = namedColor(NamedColor::orange, 0.12);
    tile->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 8px;")
                            .arg(tileBackground.red())
                            .arg(tileBackground.green())
                            .arg(tileBackground.blue())
                            .arg(tileBackground.alpha()));
    row->addWidget(tile);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(TypeScale::label(QStringLiteral("Edit Voice Track"), TextStyle{20, QFont::DemiBold},
        namedColor(NamedColor::primaryLabel), header));
    m_headerLength = TypeScale::label(QString(), TextStyle{11}, namedColor(NamedColor::secondaryLabel), header);
    titles->addWidget(m_headerLength);
    row->addLayout(titles, 1);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), header);
    // Push buttons in a QDialog are auto-default, so without this Return would press Cancel while
    // it has the focus. The same setting on the preview and reset buttons leaves Return to Save.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancelButton);
    m_saveButton = new QPushButton(QStringLiteral("Save"), header);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &VoiceTrackEditorSheet::save);
    row->addWidget(m_saveButton);
    return header;
}

QWidget* VoiceTrackEditorSheet::makeBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(16);

    auto* titleSection = new QVBoxLayout;
    titleSection->setSpacing(6);
    titleSection->addWidget(TypeScale::label(QStringLiteral("Title"), TextStyle{11}, namedColor(NamedColor::secondaryLabel), body));
    m_title = new QLineEdit(m_draft.title, body);
    m_title->setPlaceholderText(QStringLiteral("Voice track title"));
    // textEdited reports typing but not setText(), and the text goes into the draft unaltered, so
    // save() has no need to read the field.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft.title = text; });
    titleSection->addWidget(m_title);
    column->addLayout(titleSection);

    column->addWidget(makeClipPanel(body));

    auto* readouts = new QHBoxLayout;
    readouts->setSpacing(12);
    m_startPill = new TimeReadoutPill(QStringLiteral("Start"), namedColor(NamedColor::orange), body);
    m_endPill = new TimeReadoutPill(QStringLiteral("End"), namedColor(NamedColor::green), body);
    m_lengthPill = new TimeReadoutPill(QStringLiteral("Clip Length"), namedColor(NamedColor::accent), body);
    readouts->addWidget(m_startPill);
    readouts->addWidget(m_endPill);
    readouts->addWidget(m_lengthPill);
    readouts->addStretch(1);
    column->addLayout(readouts);
    column->addStretch(1);
    return body;
}

QWidget* VoiceTrackEditorSheet::makeClipPanel(QWidget* parent)
{
    auto* panel = new ControlPanel(parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(panel);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform"), QSize(14, 14), namedColor(NamedColor::primaryLabel)));
    heading->addWidget(icon);
    heading->addWidget(TypeScale::label(QStringLiteral("Clip Editor"), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), panel));
    heading->addStretch(1);
    m_loadingIndicator = new QProgressBar(panel);
    // An empty range turns the bar into a busy indicator with no percentage.
    m_loadingIndicator->setRange(0, 0);
    m_loadingIndicator->setFixedSize(60, 8);
    m_loadingIndicator->setTextVisible(false);
    heading->addWidget(m_loadingIndicator);
    column->addLayout(heading);

    m_waveform = new VoiceTrackWaveformArea(panel);
    m_waveform->onHandleDragChanged = [this](VoiceTrackWaveformArea::Handle handle, double translationX, double width) {
        handleTrimDragChanged(handle, translationX, width);
    };
    m_waveform->onHandleDragEnded = [this] { handleTrimDragEnded(); };
    m_waveform->onTap = [this](QPointF location, double width) { seekFromWaveformTap(location, width); };
    column->addWidget(m_waveform);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_previewButton = new QPushButton(panel);
    m_previewButton->setAutoDefault(false);
    m_previewButton->setMinimumWidth(84);
    m_previewButton->setStyleSheet(QStringLiteral("QPushButton { background: #FF9F0A; color: white; border-radius: 5px; padding: 4px 10px; }"
                                                  "QPushButton:disabled { background: rgba(255, 159, 10, 70); color: rgba(255, 255, 255, 110); }"));
    connect(m_previewButton, &QPushButton::clicked, this, &VoiceTrackEditorSheet::togglePreview);
    controls->addWidget(m_previewButton);
    m_resetButton = new QPushButton(QStringLiteral("Reset Trim"), panel);
    m_resetButton->setAutoDefault(false);
    connect(m_resetButton, &QPushButton::clicked, this, &VoiceTrackEditorSheet::resetTrim);
    controls->addWidget(m_resetButton);
    controls->addStretch(1);
    m_timeLabel = TypeScale::label(QString(), TextStyle{11}.digits(), namedColor(NamedColor::secondaryLabel), panel);
    controls->addWidget(m_timeLabel);
    column->addLayout(controls);
    return panel;
}

// Built the same way for loading, playing and the tick's comparison with the playing URL. If the
// forms differed, the tick would take the preview for ended and stop it.
QUrl VoiceTrackEditorSheet::fileURL() const
{
    return QUrl::fromLocalFile(QDir(m_manager.baseDir()).filePath(m_draft.fileName));
}

// The decoded length wins once there is one, even when it is shorter than the stored length. With
// 10 s stored and 9.5 s decoded, the trims are measured against 9.5 while the draft keeps 10.
double VoiceTrackEditorSheet::duration() const
{
    return m_analysis ? m_analysis->waveform.duration : m_draft.durationSeconds;
}

double VoiceTrackEditorSheet::clipStartSeconds() const
{
    return std::min(std::max(m_leftTrim, 0.0), std::max(duration(), 0.0));
}

// The right trim counts back from the end of the take: 10 s with trims of 2 and 3 gives a clip
// from 2 to 7. The result is never before the clip start, so trims that overlap give an empty
// clip, not a negative one.
double VoiceTrackEditorSheet::clipEndSeconds() const
{
    return std::max(clipStartSeconds(), std::max(duration(), 0.0) - m_rightTrim);
}

// For display only: a clip shorter than 0.1 s, even an empty one, reads as 0.1 s, while playback
// uses the real start and end.
double VoiceTrackEditorSheet::shownClipLength() const
{
    return std::max(clipEndSeconds() - clipStartSeconds(), kMinimumClipSeconds);
}

// Enables the preview and reset buttons. A take of exactly 0.1 s does not qualify, nor does one
// whose analysis is still loading or has failed.
bool VoiceTrackEditorSheet::canPreview() const
{
    return duration() > kMinimumClipSeconds && m_analysis.has_value();
}

void VoiceTrackEditorSheet::loadWaveform()
{
    normalizeTrims();
    // Set before the request goes out, so that a loader which answers at once still leaves the
    // flag cleared.
    m_isLoadingAnalysis = true;
    sync();
    // The analysis may finish after the sheet has been closed and deleted; the QPointer is then
    // null and the result is dropped.
    const QPointer<VoiceTrackEditorSheet> guarded(this);
    AnalysisHandler done = [guarded](std::optional<AudioAnalysis> analysis) {
        if (guarded) {
            guarded->applyLoadedAnalysis(std::move(analysis));
        }
    };
    if (m_services.loadAnalysis) {
        m_services.loadAnalysis(fileURL(), std::move(done));
    } else {
        loadAudioAnalysis(fileURL(), kWaveformPoints, AnalysisPriority::utility, std::move(done));
    }
}

// An empty result means there is no waveform: the stored length stays in use and the preview
// button stays disabled, but the title and trims can still be saved.
void VoiceTrackEditorSheet::applyLoadedAnalysis(std::optional<AudioAnalysis> analysis)
{
    m_analysis = std::move(analysis);
    m_isLoadingAnalysis = false;
    if (m_analysis) {
        // A stored length is never lowered; a longer decoded one is saved with the next "Save".
        m_draft.durationSeconds = std::max(m_draft.durationSeconds, m_analysis->waveform.duration);
        // The decoded length can be shorter than the trims assumed. With 10 s stored, 8 s decoded
        // and a right trim of 9, the trim is first cut to 8 and then to 7.9 to leave 0.1 s.
        normalizeTrims();
        m_previewTime = clipStartSeconds();
    }
    sync();
}

// Brings both trims into the range from 0 to the duration, then moves the playhead to the clip
// start if it has fallen outside the clip. Calling it again changes nothing, so it is run after
// every change of trim or length. A duration of 0 sets both trims to 0.
void VoiceTrackEditorSheet::normalizeTrims()
{
    const double d = std::max(duration(), 0.0);
    m_leftTrim = std::max(std::min(m_leftTrim, d), 0.0);
    m_rightTrim = std::max(std::min(m_rightTrim, d), 0.0);
    // Only the right trim gives way to keep the shortest clip.
    if (m_leftTrim + m_rightTrim > std::max(d - kMinimumClipSeconds, 0.0)) {
        // With 10 s and trims of 6 and 5 the sum 11 exceeds 9.9, so the right trim becomes 3.9 and
        // the clip runs from 6 to 6.1. A left trim of 9.95 leaves a right trim of 0 and a clip of
        // only 0.05 s.
        m_rightTrim = std::max(d - m_leftTrim - kMinimumClipSeconds, 0.0);
    }
    if (m_previewTime < clipStartSeconds() || m_previewTime > clipEndSeconds()) {
        m_previewTime = clipStartSeconds();
    }
}

void VoiceTrackEditorSheet::handleTrimDragChanged(VoiceTrackWaveformArea::Handle handle, double translationX, double width)
{
    const double d = duration();
    // Written as a negation so that a NaN duration is turned away as well as zero or a negative
    // one.
    if (!(d > 0)) {
        return;
    }
    // The first call of a drag fixes the side and the trim it started from. Later calls add the
    // whole translation to that starting value, not to the current trim, which would count the
    // movement repeatedly.
    if (m_dragMode == DragMode::none) {
        const bool start = handle == VoiceTrackWaveformArea::Handle::start;
        m_dragMode = start ? DragMode::start : DragMode::end;
        m_initialDragTrim = start ? m_leftTrim : m_rightTrim;
    }
    // Pixels become seconds in proportion to the take: 50 px on a 500 px area showing 10 s is 1 s.
    const double delta = translationX / std::max(width, 1.0) * d;
    if (m_dragMode == DragMode::start) {
        // The handle stops against the other one without pushing it: with 10 s and a right trim of
        // 3, the left trim ends at 6.9. The lower bound is applied last, so a negative limit gives
        // 0.
        m_leftTrim = std::max(std::min(m_initialDragTrim + delta, d - kMinimumClipSeconds - m_rightTrim), 0.0);
    } else {
        // Subtracted because moving the end handle to the right cuts less from the end.
        m_rightTrim = std::max(std::min(m_initialDragTrim - delta, d - kMinimumClipSeconds - m_leftTrim), 0.0);
    }
    normalizeTrims();
    sync();
}

// Clearing the mode lets the next drag record its own starting trim. A running preview goes on
// during the drag, with the tick using the moving clip end, and is stopped here with the playhead
// at the new start.
void VoiceTrackEditorSheet::handleTrimDragEnded()
{
    m_dragMode = DragMode::none;
    normalizeTrims();
    stopPreview(true);
}

void VoiceTrackEditorSheet::seekFromWaveformTap(QPointF location, double width)
{
    const double d = duration();
    if (!(d > 0)) {
        return;
    }
    // A width of 1 or less would make the division meaningless, so x is then taken as the ratio
    // itself.
    const double ratio = width <= 1 ? location.x() : location.x() / width;
    // A tap in a shaded part lands on the nearest clip edge: at x 450 of 500 in a 10 s take the
    // time is 9, which a clip from 2 to 7 turns into 7.
    const double time = std::min(std::max(std::clamp(ratio, 0.0, 1.0) * d, clipStartSeconds()), clipEndSeconds());
    m_previewTime = time;
    // A running preview is started again from the new point; its timer is left running.
    if (m_isPreviewPlaying && m_services.previewer.play) {
        m_services.previewer.play(fileURL(), m_previewTime, clipEndSeconds());
    }
    sync();
}

void VoiceTrackEditorSheet::startPreview()
{
    const double start = clipStartSeconds();
    const double end = clipEndSeconds();
    if (!(start < end)) {
        return;
    }
    // Ends any earlier preview and timer first. It also clears m_isPreviewPlaying, so it has to
    // come before the flag is set below.
    stopPreview(false);
    // A preview resumes at the playhead; a playhead at the clip end starts over.
    const double from = (m_previewTime >= start && m_previewTime < end) ? m_previewTime : start;
    m_previewTime = from;
    m_isPreviewPlaying = true;
    if (m_services.previewer.play) {
        m_services.previewer.play(fileURL(), from, end);
    }
    startPreviewTimer();
    sync();
}

void VoiceTrackEditorSheet::startPreviewTimer()
{
    // Overwriting the stored id would leave the earlier timer running with no way to cancel it.
    stopPreviewTimer();
    m_previewTimer = m_clock.every(kTickSeconds, [this] { handlePreviewTick(); }, this);
}

void VoiceTrackEditorSheet::stopPreviewTimer()
{
    if (m_previewTimer) {
        m_clock.cancel(*m_previewTimer);
        m_previewTimer.reset();
    }
}

// Follows the player about 60 times a second. The URL is compared too, because the player may have
// moved on to another file. When the position reaches the clip end, or this file is no longer
// playing, the preview stops and the playhead returns to the clip start.
void VoiceTrackEditorSheet::handlePreviewTick()
{
    const AudioPreviewSeam& previewer = m_services.previewer;
    const bool playsThisFile = previewer.currentlyPlayingURL && previewer.isPlaying
        && previewer.currentlyPlayingURL() == fileURL() && previewer.isPlaying();
    if (playsThisFile) {
        // Without a position from the player the playhead stays where it is.
        const double position = previewer.currentPlaybackTime ? previewer.currentPlaybackTime() : m_previewTime;
        m_previewTime = std::max(clipStartSeconds(), position);
        if (position < clipEndSeconds()) {
            sync();
            return;
        }
    }
    stopPreview(true);
}

// Safe to call with no preview running, as hiding and saving do. With `resetToStart` false the
// playhead is kept only while it lies inside the clip.
void VoiceTrackEditorSheet::stopPreview(bool resetToStart)
{
    stopPreviewTimer();
    if (m_services.previewer.stop) {
        m_services.previewer.stop();
    }
    m_isPreviewPlaying = false;
    if (resetToStart || m_previewTime < clipStartSeconds() || m_previewTime > clipEndSeconds()) {
        m_previewTime = clipStartSeconds();
    }
    sync();
}

// Does not ask canPreview(), since Space arrives here without passing the disabled button;
// startPreview() itself turns away an empty clip.
void VoiceTrackEditorSheet::togglePreview()
{
    if (m_isPreviewPlaying) {
        stopPreview(true);
    } else {
        startPreview();
    }
}

void VoiceTrackEditorSheet::handleSpaceKey()
{
    // The interceptor passes Space on while a text field has the keyboard, so a space can be
    // typed into the title; anywhere else it toggles the preview, also before the waveform loads.
    togglePreview();
}

void VoiceTrackEditorSheet::resetTrim()
{
    m_leftTrim = 0;
    m_rightTrim = 0;
    normalizeTrims();
    stopPreview(true);
}

// Title and length are already in the draft, so only the trims are copied, after being normalised
// to fit the duration. The manager is updated before onSave runs, so the callback can rely on that
// having been done.
void VoiceTrackEditorSheet::save()
{
    stopPreview(false);
    normalizeTrims();
    m_draft.trimStartSeconds = m_leftTrim;
    m_draft.trimEndSeconds = m_rightTrim;
    m_manager.updateTrack(m_draft);
    if (m_onSave) {
        m_onSave(m_draft);
    }
    accept();
}

void VoiceTrackEditorSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Before the first-show check, because each hide detaches the interceptor and each show has to
    // attach it again; the analysis is requested only once.
    m_space->setWindow(this);
    if (m_hasAppeared) {
        return;
    }
    m_hasAppeared = true;
    // The sheet opens with the keyboard on itself, not in the title, so Space previews at once;
    // Qt hands the first field the focus once more after the show, hence the second pass.
    clearTitleFocus();
    m_clock.after(0, [this] { clearTitleFocus(); }, this);
    loadWaveform();
}

// Takes the focus only from the title or when nothing has it, so a button the user has reached
// keeps it.
void VoiceTrackEditorSheet::clearTitleFocus()
{
    if (m_title->hasFocus() || !focusWidget()) {
        setFocus(Qt::OtherFocusReason);
    }
}

// Save and Cancel both hide the dialog, so playback and its timer end here whichever way it is
// closed.
void VoiceTrackEditorSheet::hideEvent(QHideEvent* event)
{
    m_space->setWindow(nullptr);
    stopPreview(false);
    QDialog::hideEvent(event);
}

// Copies state to the widgets and changes none of it, so it can be repeated on each tick. The
// title is left out because the field itself is where it is edited.
void VoiceTrackEditorSheet::sync()
{
    const double length = shownClipLength();
    m_headerLength->setText(formatClipTime(length));
    m_loadingIndicator->setVisible(m_isLoadingAnalysis);

    VoiceTrackWaveformArea::State area;
    if (m_analysis) {
        area.waveform = m_analysis->waveform;
    }
    area.isLoading = m_isLoadingAnalysis;
    area.duration = duration();
    area.clipStart = clipStartSeconds();
    area.clipEnd = clipEndSeconds();
    area.previewTime = m_previewTime;
    m_waveform->setState(area);

    m_previewButton->setText(m_isPreviewPlaying ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_previewButton->setIcon(SymbolIcons::icon(m_isPreviewPlaying ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), Qt::white));
    m_previewButton->setEnabled(canPreview());
    m_resetButton->setEnabled(canPreview());
    // While playing, the label shows time within the clip, not the take: with a clip from 2 to 7
    // and the playhead at 4 it gives 2 s of 5 s.
    m_timeLabel->setText(m_isPreviewPlaying
            ? formatClipTime(std::min(std::max(m_previewTime - clipStartSeconds(), 0.0), length)) + QStringLiteral(" / ")
                + formatClipTime(length)
            : formatClipTime(length));
    m_startPill->setValue(formatClipTime(clipStartSeconds()));
    m_endPill->setValue(formatClipTime(clipEndSeconds()));
    m_lengthPill->setValue(formatClipTime(length));
}

} // namespace kestovane
