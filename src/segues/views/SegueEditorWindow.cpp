/*
 * Builds the segue editor dialog and runs its preview. The model holds the edited values and the
 * engine plays them; the window owns both, and its bands of widgets refer to them. Edits reach the
 * window as model signals that schedule a delayed restart, while seeks and finished drags restart
 * at once, and these paths meet in startPreview, which drops the pending timer before it starts
 * the engine. A restart checks its request before stopping the engine, so a refused one leaves the
 * sound running. Closing goes through tearDown, and size changes go through fitToContent.
 */
#include "segues/views/SegueEditorWindow.h"

#include "platform/views/ScreenFit.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "segues/SegueEditorModel.h"
#include "segues/SegueVoiceTake.h"
#include "segues/views/SegueModeSection.h"
#include "segues/views/SegueSpacePreviewInterceptor.h"
#include "segues/views/SegueTimelineCanvas.h"
#include "segues/views/SegueTimelineStatusRow.h"
#include "segues/views/SegueTrackHeaderRow.h"
#include "segues/views/SegueVoiceTakeControls.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

namespace {

const QChar kEmDash(0x2014);
const QChar kRightArrow(0x2192);

// Qt reads "[*]" in a title as the modified marker; doubled, it shows as written.
QString literalTitle(QString title)
{
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// A band of the window: its content with insets and an optional dark tint behind it.
QWidget* band(QWidget* content, QMargins insets, double tintOpacity, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(insets);
    layout->addWidget(content);
    if (tintOpacity > 0) {
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        QColor base = palette.color(QPalette::Window);
        // The tint is the window colour scaled towards black: an opacity of 0.2 keeps 0.8 of each
        // channel, so a grey of 240 becomes 192.
        const double keep = 1.0 - tintOpacity;
        base.setRgbF(float(base.redF() * keep), float(base.greenF() * keep), float(base.blueF() * keep));
        palette.setColor(QPalette::Window, base);
        box->setPalette(palette);
    }
    return box;
}

// Total is the cap and zero the floor: with a total of 10, -1 gives 0 and 12 gives 10. A negative
// total counts as zero, so the result is then 0.
double clampToTimeline(double seconds, double total)
{
    return std::min(std::max(total, 0.0), std::max(seconds, 0.0));
}

} // namespace

SegueEditorWindow::SegueEditorWindow(SegueEditorRequest request, SeguePreviewEngine::Options previewOptions, QWidget* parent)
    : QDialog(parent,
          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
              | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    const bool hasPartner = request.incomingOverlayPartner.has_value();
    setWindowTitle(literalTitle(titleFor(request)));
    setAttribute(Qt::WA_DeleteOnClose);
    // An open editor never keeps the application running once its main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    setSizeGripEnabled(true);

    // Taken from the request, like the title and the partner flag above, before it is moved into
    // the model; its fields cannot be relied on after that.
    SegueVoiceTake::Services voiceTakeServices{
        request.microphoneService, request.voiceTrackManager, request.audioSettings, request.onVoiceTrackRecorded};
    m_engine = std::make_unique<SeguePreviewEngine>(std::move(previewOptions));
    m_model = std::make_unique<SegueEditorModel>(std::move(request));
    m_model->setPreviewPlayhead(m_engine.get());
    m_voiceTake = new SegueVoiceTake(*m_model, std::move(voiceTakeServices), this);
    m_voiceTake->setAlertWindow(this);
    connect(m_voiceTake, &SegueVoiceTake::previewRefreshRequested, this, &SegueEditorWindow::schedulePreviewRefresh);

    m_header = new SegueTrackHeaderRow(*m_model, *m_engine, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(band(m_header, QMargins(24, 12, 24, 12), 0, this));
    layout->addWidget(makeDivider(this));
    auto* body = new QWidget(this);
    auto* bodyBands = new QVBoxLayout(body);
    bodyBands->setContentsMargins(0, 0, 0, 0);
    bodyBands->setSpacing(0);
    bodyBands->addWidget(makeTimelineBand());
    m_statusRow = new SegueTimelineStatusRow(*m_model, [this](double zoom) { setTimelineZoom(zoom); }, this);
    bodyBands->addWidget(band(m_statusRow, QMargins(), 0.2, this));
    m_modeSection = new SegueModeSection(*m_model, this);
    bodyBands->addWidget(band(m_modeSection, QMargins(20, 10, 20, 10), 0.12, this));
    bodyBands->addStretch();
    connect(m_engine.get(), &SeguePreviewEngine::timelinePositionSecondsChanged, m_statusRow,
        [this] { m_statusRow->refresh(); });
    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("segueEditorBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    // Narrower than its controls need (the least width), the bands scroll sideways to them.
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_body->setWidget(body);
    m_body->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the background fill on for its widget, so this has to come
    // after that call.
    body->setAutoFillBackground(false);
    layout->addWidget(m_body, 1);
    layout->addWidget(makeDivider(this));
    layout->addWidget(band(makeFooter(), QMargins(24, 14, 24, 14), 0, this));

    connect(m_canvas, &SegueTimelineCanvas::seekRequested, this, &SegueEditorWindow::setPlayheadSeconds);
    connect(m_canvas, &SegueTimelineCanvas::overlapDragFinished, this, [this] { restartPreview(); });
    connect(m_canvas, &SegueTimelineCanvas::trimDragFinished, this, [this] { restartPreview(); });
    connect(m_canvas, &SegueTimelineCanvas::thirdLaneDragFinished, this, [this] { restartPreview(); });
    connect(m_model.get(), &SegueEditorModel::stateChanged, this, &SegueEditorWindow::refreshFooter);
    connect(m_engine.get(), &SeguePreviewEngine::isPlayingChanged, this, &SegueEditorWindow::refreshFooter);
    connect(m_model.get(), &SegueEditorModel::editedValueChanged, this, &SegueEditorWindow::schedulePreviewRefresh);
    NotificationCenter::defaultCenter().observe(NotificationName::previewShortcutRequested, this,
        [this](const Notification& notification) { handlePreviewShortcut(notification); }, this);
    m_spaceInterceptor = new SegueSpacePreviewInterceptor(this);
    m_spaceInterceptor->onSpace = [this] { togglePreview(); };
    m_spaceInterceptor->setWindow(this);
    refreshFooter();
    resize(hasPartner ? contentSizeWithPartner : contentSize);
    fitToContent();
    // Opened as tall as its bands need; the screen's fitting shortens it where the screen is lower.
    resize(width(), std::max(height(), m_neededHeight));
    // Left to the end so that signals raised by the loading find the connections above in place.
    m_model->loadTrackAnalyses();
}

// The window is never shorter than its bands need at its width, up to a laptop screen's height:
// the controls under the timeline grow with the mode, a third item and the ducking card, and
// wrapped notes with a narrower window; past that height the bands under the header scroll.
void SegueEditorWindow::fitToContent()
{
    const QSize base = m_model->hasThirdTrack() ? minimumContentSizeWithPartner : minimumContentSize;
    const QLayout* scrolled = m_body->widget()->layout();
    const int bodyWidth = width();
    // Wrapped text makes the height depend on the width, so the bands are measured at the window's
    // width when their layout supports it.
    const int bodyNeeded = scrolled->hasHeightForWidth() ? scrolled->totalHeightForWidth(bodyWidth)
                                                         : scrolled->totalMinimumSize().height();
    // The layout's minimum includes the scroll area's own minimum; taking that off leaves the
    // header, dividers and footer, to which the full need of the bands is added.
    const int chrome = layout()->totalMinimumSize().height() - m_body->minimumSizeHint().height();
    // With a base height of 470, fixed parts of 180 and bands needing 520, this is 700:
    // m_neededHeight keeps 700 for the opening size, while the minimum is held to 660. If the need
    // falls later, only the minimum drops.
    const int needed = chrome + bodyNeeded;
    m_neededHeight = needed;
    // Only the height: the status row's texts give way in width rather than widen the window.
    setMinimumSize(base.width(), std::min(std::max(base.height(), needed), kLeastHeightCeiling));
    if (height() < minimumHeight()) {
        resize(width(), minimumHeight());
    }
}

bool SegueEditorWindow::event(QEvent* event)
{
    // The dialog handles the event first, so the measuring sees its result. A resize made by
    // fitToContent comes back here, but it keeps the width and so settles.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
        fitToContent();
    }
    return handled;
}

SegueEditorWindow::~SegueEditorWindow()
{
    // Runs while the model, engine and widgets still exist, since a change of the playing state
    // calls refreshFooter.
    tearDown();
    // The members go after this body, the model before the engine. Child widgets are deleted later
    // still, by the base class, so their destructors must not use either.
    m_model->setPreviewPlayhead(nullptr);
}

SegueVoiceTake* SegueEditorWindow::voiceTake() const
{
    return m_voiceTake.data();
}

QString SegueEditorWindow::titleFor(const SegueEditorRequest& request)
{
    QString title = QStringLiteral("Segue Editor ") + kEmDash + QLatin1Char(' ') + request.trackA.title
        + QLatin1Char(' ') + kRightArrow + QLatin1Char(' ') + request.trackB.title;
    if (request.incomingOverlayPartner) {
        title += QStringLiteral(" + ") + request.incomingOverlayPartner->title;
    }
    return title;
}

QWidget* SegueEditorWindow::makeTimelineBand()
{
    m_canvas = new SegueTimelineCanvas(*m_model, *m_engine, this);
    m_timelineBand = band(m_canvas, QMargins(16, 12, 16, 0), 0.2, this);
    // The height depends on whether there is a third track. A recorded voice track can change that
    // while the window is open, so the sizing runs now and on that signal.
    auto fitHeight = [this] {
        m_canvas->setFixedHeight(int(SegueTimelineCanvas::canvasHeight(m_model->hasThirdTrack())));
    };
    fitHeight();
    connect(m_model.get(), &SegueEditorModel::recordedVoiceTrackItemChanged, this, fitHeight);
    return m_timelineBand;
}

QWidget* SegueEditorWindow::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);

    auto* reset = new QPushButton(QStringLiteral("Reset to Auto"), footer);
    reset->setFlat(true);
    // Push buttons in a dialog are auto-default, so a focused one would take the Return key. With
    // that off here and on Preview and Cancel, Return stays with Save Segue.
    reset->setAutoDefault(false);
    QPalette palette = reset->palette();
    palette.setColor(QPalette::ButtonText, namedColor(NamedColor::secondaryLabel));
    reset->setPalette(palette);
    connect(reset, &QPushButton::clicked, this, &SegueEditorWindow::resetToAutomatic);

    m_previewButton = new QPushButton(footer);
    m_previewButton->setAutoDefault(false);
    connect(m_previewButton, &QPushButton::clicked, this, &SegueEditorWindow::togglePreview);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &SegueEditorWindow::cancelEditing);

    m_saveButton = new QPushButton(QStringLiteral("Save Segue"), footer);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &SegueEditorWindow::saveSegue);

    row->addWidget(reset);
    row->addStretch();
    // m_voiceTake has to exist before the footer is built. When recording is not offered,
    // m_voiceTakeControls stays null.
    if (m_voiceTake->isOffered()) {
        m_voiceTakeControls = new SegueVoiceTakeControls(*m_model, *m_voiceTake, footer);
        row->addWidget(m_voiceTakeControls);
        row->addSpacing(8);
    }
    row->addWidget(m_previewButton);
    row->addStretch();
    row->addWidget(m_cancelButton);
    row->addWidget(m_saveButton);
    return footer;
}

void SegueEditorWindow::refreshFooter()
{
    const bool playing = m_engine->isPlaying();
    const QString text = playing ? QStringLiteral("Pause Preview") : QStringLiteral("Preview Segue");
    // This also runs on stateChanged, so the icon is rebuilt only when the text differs. A new
    // button has no text, so the first call sets both.
    if (m_previewButton->text() != text) {
        m_previewButton->setText(text);
        m_previewButton->setIcon(SymbolIcons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
            namedColor(NamedColor::primaryLabel)));
    }
    m_previewButton->setEnabled(m_model->canPreview());
}

// --- Playhead, zoom and preview ----------------------------------------------------------------

void SegueEditorWindow::setPlayheadSeconds(double seconds)
{
    const double t = clampToTimeline(seconds, m_model->totalVisibleSeconds());
    m_model->setPlayheadSeconds(t);
    if (m_engine->isPlaying()) {
        restartPreview(t);
    }
}

void SegueEditorWindow::setTimelineZoom(double zoom)
{
    // Evaluated before and after the zoom, since the tail can change with it. With the playhead at
    // 12 and the tail at 10 the offset is 2; if the new tail is 6, the playhead goes to 8. Overlay
    // mode counts the tail as 0, so the playhead keeps its time there.
    auto tail = [this] {
        return m_model->mode() == SegueSettings::Mode::overlay ? 0.0 : m_model->timelineModel().visibleTailSeconds;
    };
    const double offsetFromTail = m_model->displayedPlayheadSeconds() - tail();
    if (m_engine->isPlaying()) {
        m_engine->stop();
    }
    m_model->setTimelineZoom(zoom);
    m_model->setPlayheadSeconds(clampToTimeline(offsetFromTail + tail(), m_model->totalVisibleSeconds()));
}

SegueEditorWindow::PreviewRequest SegueEditorWindow::previewRequest() const
{
    // When B is the overlay, the two tracks and their analyses trade places together, so B goes to
    // the engine as item A. Those four fields are references, while the third item and its
    // analysis are copies.
    const bool swapped = m_model->isTrackBOverlay();
    const PlayoutItem* third = m_model->thirdItem();
    return PreviewRequest{
        swapped ? m_model->trackB() : m_model->trackA(),
        swapped ? m_model->trackA() : m_model->trackB(),
        swapped ? m_model->analysisB() : m_model->analysisA(),
        swapped ? m_model->analysisA() : m_model->analysisB(),
        third ? std::optional(*third) : std::nullopt,
        m_model->analysisIncomingOverlayPartner(),
    };
}

bool SegueEditorWindow::canStart(const PreviewRequest& request)
{
    // These two analyses only gate the start; startPreview does not pass them to the engine. A
    // third item needs its own analysis as well.
    if (!request.analysisA || !request.analysisB) {
        return false;
    }
    return !request.overlayItem || request.overlayAnalysis;
}

void SegueEditorWindow::startPreview(const PreviewRequest& request, double from)
{
    cancelPendingRefresh();
    m_engine->startPreview(request.itemA, request.itemB, m_model->currentSettings(), request.overlayItem,
        request.overlayAnalysis, m_model->timelineModel(), from);
}

void SegueEditorWindow::restartPreview(std::optional<double> from)
{
    if (!m_engine->isPlaying() || !m_model->canPreview()) {
        return;
    }
    // The engine's position is read before the stop below. An explicit start wins over it, and
    // both are held to the timeline.
    const double start
        = clampToTimeline(from.value_or(m_engine->timelinePositionSeconds()), m_model->totalVisibleSeconds());
    const PreviewRequest request = previewRequest();
    if (!canStart(request)) {
        return;
    }
    m_engine->stop();
    startPreview(request, start);
}

void SegueEditorWindow::togglePreview()
{
    cancelPendingRefresh();
    const PreviewRequest request = previewRequest();
    if (!canStart(request)) {
        return;
    }
    if (m_engine->isPlaying()) {
        m_engine->stop();
        return;
    }
    startPreview(request, m_model->displayedPlayheadSeconds());
}

void SegueEditorWindow::schedulePreviewRefresh(double delaySeconds)
{
    if (!m_engine->isPlaying()) {
        return;
    }
    // The position is fixed now, not when the timer fires: an edit at 4.0 with a delay of 0.2
    // resumes from 4.0, so the stretch just heard plays again with the new values. A second edit
    // at 4.1 replaces the timer and resumes from 4.1.
    const double from = clampToTimeline(m_engine->timelinePositionSeconds(), m_model->totalVisibleSeconds());
    cancelPendingRefresh();
    m_pendingRefresh = Clock::shared().after(delaySeconds, [this, from] { refreshPreview(from); }, this);
}

void SegueEditorWindow::refreshPreview(double from)
{
    // This runs as the pending timer, which has fired by now.
    m_pendingRefresh = kNoTimer;
    // Checked again because the preview may have stopped during the delay.
    if (!m_engine->isPlaying() || !m_model->canPreview()) {
        return;
    }
    const PreviewRequest request = previewRequest();
    if (!canStart(request)) {
        return;
    }
    m_engine->stop();
    startPreview(request, from);
}

void SegueEditorWindow::cancelPendingRefresh()
{
    if (m_pendingRefresh != kNoTimer) {
        Clock::shared().cancel(m_pendingRefresh);
        m_pendingRefresh = kNoTimer;
    }
}

void SegueEditorWindow::handlePreviewShortcut(const Notification& notification)
{
    // Editors are not modal and several can be open, each observing the same notification name, so
    // only the one it names may react.
    if (notification.isFrom(this)) {
        togglePreview();
    }
}

// --- Footer ---------------------------------------------------------------------------------------

void SegueEditorWindow::resetToAutomatic()
{
    m_model->resetToAutomatic();
}

// Save and Cancel close this editor's own window, whichever window is active by then.
void SegueEditorWindow::cancelEditing()
{
    tearDown();
    // The call is qualified because the override of reject leads back to cancelEditing and would
    // recurse without end.
    QDialog::reject();
}

void SegueEditorWindow::saveSegue()
{
    tearDown();
    m_model->saveSegue();
    QDialog::accept();
}

void SegueEditorWindow::reject()
{
    cancelEditing();
}

void SegueEditorWindow::closeEvent(QCloseEvent* event)
{
    tearDown();
    // QDialog answers the close of a visible dialog by calling reject, so the title bar's close
    // button ends as a cancel.
    QDialog::closeEvent(event);
}

void SegueEditorWindow::tearDown()
{
    // One window can come through here more than once, for example on Cancel and again in the
    // destructor, so these steps have to bear repeating.
    cancelPendingRefresh();
    if (m_voiceTake) {
        m_voiceTake->editorClosing();
    }
    if (m_spaceInterceptor) {
        m_spaceInterceptor->setWindow(nullptr);
    }
    m_engine->stop();
}

SegueEditorWindow* openSegueEditorWindow(SegueEditorRequest request, SeguePreviewEngine::Options previewOptions)
{
    // No parent owns this window; WA_DeleteOnClose frees it, so the returned pointer is good only
    // until the window closes.
    auto* window = new SegueEditorWindow(std::move(request), std::move(previewOptions));
    // Centred on the screen, and kept within it on a screen smaller than the editor's opening size.
    const QRect area = ScreenFit::availableArea(*window);
    if (!area.isEmpty()) {
        QRect frame = ScreenFit::outerFrame(*window);
        frame.moveCenter(area.center());
        window->move(frame.topLeft());
        ScreenFit::fitWindow(*window, area);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace kestovane
