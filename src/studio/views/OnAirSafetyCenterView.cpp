/*
 * Shows the studio's condition in one banner row and redraws it from the services at a limited
 * rate. Signals from the services carry no values into the banner: they wake scheduleRefresh(),
 * which arms at most one timer, and refresh() then reads everything anew. The row is built before
 * the signals are connected and the first refresh runs, because refresh() writes straight into the
 * widgets. The chip titles serve as keys, joining makeChip(), refresh() and chipValue(). Running
 * the preflight stores a list in the safety centre, and while the popover is open later refreshes
 * keep that list current.
 */
#include "studio/views/OnAirSafetyCenterView.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"
#include "studio/OnAirSafetyCenter.h"
#include "studio/PreflightChecklist.h"
#include "studio/views/PreflightPopover.h"
#include "studio/views/RecoveryMenu.h"
#include "studio/views/SafetyBannerTexts.h"
#include "studio/views/SafetyStatusPill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace kestovane {
namespace {

const QString kProgram = QStringLiteral("Program");
const QString kQueue = QStringLiteral("Queue");
const QString kBroadcast = QStringLiteral("Broadcast");
const QString kRecording = QStringLiteral("Recording");
const QString kMic = QStringLiteral("Mic");
const QString kMicLiveDucked = QStringLiteral("Mic live, program ducked");

// An empty text gives an icon-only button, as used for hiding the banner; the caller then has to
// supply the tooltip and accessible name.
QToolButton* smallToolButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(SymbolIcons::icon(symbol, namedColor(NamedColor::primaryLabel), QSize(14, 14)));
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    return button;
}

// Counts rows still waiting. A row with another status, such as the one playing, is left out, so
// the number can be smaller than the length of the log.
int queuedCount(const QList<PlayoutItem>& items)
{
    return int(std::count_if(items.cbegin(), items.cend(), [](const PlayoutItem& item) { return item.status == PlayoutItem::PlayoutStatus::queued; }));
}

} // namespace

OnAirSafetyCenterView::OnAirSafetyCenterView(Services services, QWidget* parent, Clock& clock)
    : QWidget(parent), m_services(services), m_clock(clock)
{
    setObjectName(QStringLiteral("onAirSafetyBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 1); // the hairline
    column->setSpacing(0);
    column->addWidget(makeBannerRow());

    m_popover = new PreflightPopover(m_services.safetyCenter, this);
    // Clearing the flag here stops refresh() from updating the stored checklist once the popover
    // is gone.
    connect(m_popover, &PreflightPopover::closed, this, [this] { m_showingPreflight = false; });

    observeServices();
    refresh();
}

OnAirSafetyCenterView::~OnAirSafetyCenterView()
{
    // The pending callback uses this object, so it is cancelled before the members go away.
    m_clock.cancel(m_refreshTimer);
}

void OnAirSafetyCenterView::setCompact(bool compact)
{
    // The side margins stay at 14; going from 8 to 4 above and below makes the row 8 points lower.
    m_bannerRowLayout->setContentsMargins(14, compact ? 4 : 8, 14, compact ? 4 : 8);
}

QWidget* OnAirSafetyCenterView::makeBannerRow()
{
    auto* bannerRow = new QWidget(this);
    auto* row = new QHBoxLayout(bannerRow);
    m_bannerRowLayout = row;
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    m_pill = new SafetyStatusPill(bannerRow);
    row->addWidget(m_pill);
    auto* divider = new QFrame(bannerRow);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(22);
    row->addWidget(divider);
    // The order here is the order on screen and in m_chips. refresh() walks the same list, so a
    // broadcast notice stands above a recording notice.
    for (const QString& title : {kProgram, kQueue, kBroadcast, kRecording, kMic}) {
        row->addWidget(makeChip(title));
    }
    row->addWidget(makeStateSlot(bannerRow), 1);

    m_recovery = new RecoveryMenu({m_services.safetyCenter, m_services.playoutEngine, m_services.broadcastService,
                                      m_services.hotspots, m_services.previewer, m_services.startStream},
        bannerRow);
    row->addWidget(m_recovery);

    m_preflight = smallToolButton(QStringLiteral("Preflight"), QStringLiteral("checklist"), bannerRow);
    connect(m_preflight, &QToolButton::clicked, this, &OnAirSafetyCenterView::runPreflight);
    row->addWidget(m_preflight);

    m_hide = smallToolButton(QString(), QStringLiteral("xmark"), bannerRow);
    m_hide->setAutoRaise(true);
    m_hide->setIconSize(QSize(14, 14));
    m_hide->setToolTip(QStringLiteral("Hide safety center"));
    m_hide->setAccessibleName(QStringLiteral("Hide safety center"));
    // The click only records the choice under kHiddenKey; it doesn't hide the banner from here.
    connect(m_hide, &QToolButton::clicked, this, [this] { m_services.defaults.setBool(kHiddenKey, true); });
    row->addWidget(m_hide);
    return bannerRow;
}

// The row's free room between the chips and the recovery menu: the whole sentences of what the
// chips tell short, and at its end, while the watch hears dead air, the dead-air notice. The room
// is as wide whatever it shows and the sentences as high as the chips, so a state that comes or
// goes never moves a control: the banner keeps its height and the transport below it its place.
QWidget* OnAirSafetyCenterView::makeStateSlot(QWidget* bannerRow)
{
    auto* slot = new QWidget(bannerRow);
    auto* row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(makeNotice(slot), 1);
    row->addWidget(makeDeadAirRow(slot));
    // Both parts must exist before this sum is taken, as the two calls above set the members it
    // reads. With a dead-air row of 260, a spacing of 12 and a notice minimum of 20, the slot asks
    // for at least 292 points, even while both parts are hidden.
    slot->setMinimumWidth(m_deadAirRow->sizeHint().width() + row->spacing() + m_notice->minimumSizeHint().width());
    return slot;
}

// Two lines at most; what does not fit is cut and stays whole in the tooltip.
QWidget* OnAirSafetyCenterView::makeNotice(QWidget* parent)
{
    m_notice = new ElidedLabel(QString(), parent);
    m_notice->setObjectName(QStringLiteral("safetyNotice"));
    m_notice->setLineCount(2);
    m_notice->setElideMode(Qt::ElideRight);
    m_notice->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold), m_notice->font()));
    TypeScale::setTextColor(m_notice, namedColor(NamedColor::orange));
    // Ignored makes the layout disregard the length of the text, so a long sentence is cut to the
    // free room instead of widening the row. Retaining the size while hidden holds that room open.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    m_notice->setSizePolicy(policy);
    m_notice->hide();
    return m_notice;
}

// The title is both the caption and the key under which the value label is found again. The label
// belongs to the chip widget; m_chips only points to it.
QWidget* OnAirSafetyCenterView::makeChip(const QString& title)
{
    auto* chip = new QWidget(this);
    chip->setMaximumWidth(kChipMaximumWidth);
    auto* column = new QVBoxLayout(chip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(TypeScale::label(title, TextStyle{9, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), chip));
    auto* value = new ElidedLabel(QString(), chip);
    value->setElideMode(Qt::ElideRight);
    value->setFont(TypeScale::font(TextStyle{11, QFont::DemiBold}, value->font()));
    value->setMaximumWidth(kChipMaximumWidth);
    if (title == kMic) {
        // The microphone's states are longer than the others' short forms: an open microphone
        // reads whole, "Mic live, program ducked", and the chip keeps that width whatever it says.
        const int whole = value->fontMetrics().horizontalAdvance(kMicLiveDucked) + 2;
        // The larger of the two widths wins: text 150 points wide gives a chip of 150, text 100
        // points wide gives 118. The label's own limit has to be raised as well, or it would still
        // cut the text at 118.
        chip->setFixedWidth(std::max(whole, kChipMaximumWidth));
        value->setMaximumWidth(chip->maximumWidth());
    }
    column->addWidget(value);
    m_chips.append({title, value});
    return chip;
}

QWidget* OnAirSafetyCenterView::makeDeadAirRow(QWidget* parent)
{
    m_deadAirRow = new QWidget(parent);
    m_deadAirRow->setObjectName(QStringLiteral("deadAirRow"));
    auto* row = new QHBoxLayout(m_deadAirRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QColor red = namedColor(NamedColor::red);
    auto* symbol = new QLabel(m_deadAirRow);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(12, 12), red, devicePixelRatioF()));
    row->addWidget(symbol);
    m_deadAirText = TypeScale::label(QString(), TypeScale::caption.weighted(QFont::DemiBold), red, m_deadAirRow);
    // Room for a long silence from the start, so a growing count never pushes the buttons beside it.
    m_deadAirText->setMinimumWidth(m_deadAirText->fontMetrics().horizontalAdvance(SafetyBannerTexts::deadAirText(9999)));
    row->addWidget(m_deadAirText);
    m_advance = new QPushButton(QStringLiteral("Advance"), m_deadAirRow);
    m_advance->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold), m_advance->font()));
    connect(m_advance, &QPushButton::clicked, this, [this] { m_services.playoutEngine.skipToNext(); });
    row->addWidget(m_advance);
    QSizePolicy policy = m_advance->sizePolicy();
    // The button's place is kept while auto-advance is off, so the width makeStateSlot() reserves
    // already includes it and toggling the setting doesn't shift the text.
    policy.setRetainSizeWhenHidden(true);
    m_advance->setSizePolicy(policy);
    m_deadAirRow->hide();
    return m_deadAirRow;
}

// The callback takes no arguments, so Qt drops whatever a signal carries and one lambda serves
// them all. A braced list needs elements of one type, so signals sharing a list must have the same
// signature; a signal with other parameters needs its own loop or connect.
void OnAirSafetyCenterView::observeServices()
{
    const auto wake = [this] { scheduleRefresh(); };
    OnAirSafetyCenter* center = &m_services.safetyCenter;
    for (auto signal : {&OnAirSafetyCenter::lastProgramLevelChanged, &OnAirSafetyCenter::isDeadAirDetectedChanged,
             &OnAirSafetyCenter::deadAirSecondsChanged, &OnAirSafetyCenter::isProgramFeedStaleChanged,
             &OnAirSafetyCenter::autoAdvanceEnabledChanged, &OnAirSafetyCenter::isBoundChanged}) {
        connect(center, signal, this, wake);
    }
    PlayoutEngine* engine = &m_services.playoutEngine;
    for (auto signal : {&PlayoutEngine::rowsInserted, &PlayoutEngine::rowsRemoved, &PlayoutEngine::rowsChanged}) {
        connect(engine, signal, this, wake);
    }
    for (auto signal : {&PlayoutEngine::rowsReset, &PlayoutEngine::currentIndexChanged, &PlayoutEngine::isPlayingChanged}) {
        connect(engine, signal, this, wake);
    }
    AudioSettings* settings = &m_services.audioSettings;
    for (auto signal : {&AudioSettings::mainMutedChanged, &AudioSettings::mainVolumeChanged, &AudioSettings::previewVolumeChanged,
             &AudioSettings::inputEnabledChanged, &AudioSettings::inputMutedChanged, &AudioSettings::confidenceSoloSnapshotChanged,
             &AudioSettings::onAirMonitorVolumeChanged}) {
        connect(settings, signal, this, wake);
    }
    connect(&m_services.microphoneService, &MicrophoneService::statusTextChanged, this, wake);
    connect(&m_services.microphoneService, &MicrophoneService::permissionStateChanged, this, wake);
    connect(&m_services.recordingService, &RecordingService::isRecordingChanged, this, wake);
    connect(&m_services.recordingService, &RecordingService::statusTextChanged, this, wake);
    connect(&m_services.recordingService, &RecordingService::lostSecondsChanged, this, wake);
    BroadcastService* broadcast = &m_services.broadcastService;
    for (auto signal : {&BroadcastService::isStreamingChanged, &BroadcastService::isConnectingChanged, &BroadcastService::statusTextChanged,
             &BroadcastService::streamStatusChanged, &BroadcastService::isOnAirMonitorPlayingChanged}) {
        connect(broadcast, signal, this, wake);
    }
}

// Limits redraws to one per interval without losing the last change. If the last refresh was at
// 10.00 and a signal comes at 10.03, the timer is set for 0.07 seconds; further signals before it
// fires return at once, since the coming refresh reads their values too. A signal at 10.50 gets a
// wait of 0. Before the first refresh there is no timestamp, and the wait is 0 as well.
void OnAirSafetyCenterView::scheduleRefresh()
{
    if (m_refreshTimer != kNoTimer) {
        return;
    }
    const double now = m_clock.monotonicSeconds();
    const double wait = m_lastRefreshAt ? std::max(0.0, *m_lastRefreshAt + kRefreshInterval - now) : 0.0;
    m_refreshTimer = m_clock.after(wait, [this] {
        // Cleared before refreshing, so a signal raised during the refresh can arm the next one
        // instead of being swallowed by the check above.
        m_refreshTimer = kNoTimer;
        refresh();
    }, this);
}

void OnAirSafetyCenterView::refresh()
{
    // Taken at the start, so the interval runs from the start of one refresh to the start of the
    // next.
    m_lastRefreshAt = m_clock.monotonicSeconds();
    ++m_refreshCount;
    const OnAirSafetyCenter& center = m_services.safetyCenter;
    const PlayoutEngine& engine = m_services.playoutEngine;
    const BroadcastService& broadcast = m_services.broadcastService;

    // Evaluated at each refresh whether or not the popover is open, because the pill shows the
    // worst level among these checks.
    const QList<OnAirSafetyCheck> currentChecks = center.buildPreflightChecks(engine, m_services.audioSettings,
        m_services.microphoneService, m_services.recordingService, m_services.broadcastService);
    m_pill->setLevel(PreflightChecklist::worstLevel(currentChecks));
    if (m_showingPreflight) {
        // A popover left open follows the studio: a device back, a mute undone.
        m_services.safetyCenter.refreshPreflightChecks(currentChecks);
    }

    QStringList notices;
    for (const auto& [title, value] : m_chips) {
        if (title == kProgram) {
            // A watch that is not listening hears no feed either.
            const bool noFeed = !center.isBound() || center.isProgramFeedStale();
            // The chip's short text only needs to know that there is a problem; the problem's own
            // words go into the tooltip, which is emptied when there is none.
            const std::optional<QString> deviceProblem = OnAirSafetyCenter::programDeviceProblem(engine);
            value->setText(SafetyBannerTexts::programChipValue(center.lastProgramLevel(), noFeed, deviceProblem.has_value()));
            value->setToolTip(deviceProblem.value_or(QString()));
        } else if (title == kQueue) {
            value->setText(QString::number(queuedCount(engine.items())));
        } else if (title == kBroadcast) {
            const QString summary = broadcast.statusSummary();
            const bool reconnecting = broadcast.hasPendingReconnect() || broadcast.statusText() == BroadcastService::kReconnectingStatus;
            // Being not connected is the resting state, so it counts as no problem and yields an
            // empty text. A different summary is passed on as the problem.
            const QString problem = summary == BroadcastService::kNotConnectedStatus ? QString() : summary;
            value->setText(SafetyBannerTexts::broadcastChipValue(broadcast.isStreaming(), broadcast.isConnecting(), reconnecting, problem));
            // While streaming or connecting, the chip and its tooltip carry the state alone and no
            // sentence is added beside the chips.
            if (!broadcast.isStreaming() && !broadcast.isConnecting()) {
                notices.append(SafetyBannerTexts::broadcastNotice(problem));
            }
            value->setToolTip(SafetyBannerTexts::chipToolTip(summary, broadcast.streamLostAudioText()));
        } else if (title == kRecording) {
            const RecordingService& recording = m_services.recordingService;
            // The status text is treated as a problem only if the service says it needs attention;
            // ordinary status text still reaches the tooltip below.
            const QString problem = recording.statusNeedsAttention() ? recording.statusText() : QString();
            value->setText(SafetyBannerTexts::recordingChipValue(recording.isRecording(), problem));
            notices.append(SafetyBannerTexts::recordingNotice(problem));
            value->setToolTip(SafetyBannerTexts::chipToolTip(recording.statusText(), recording.lostAudioText()));
        } else {
            // The microphone is the one title left for this branch. A new chip needs a branch of
            // its own above, or it would show the microphone's status.
            value->setText(m_services.microphoneService.statusText());
        }
    }

    // A notice without a problem may be an empty string. Dropping those avoids blank lines in the
    // joined text and lets an empty list mean that there is nothing to show.
    notices.removeAll(QString());
    m_notice->setText(notices.join(QLatin1Char('\n')));
    m_notice->setVisible(!notices.isEmpty());

    // The text is updated even while the row is hidden, so it is right when the row appears. The
    // button depends on both: its own flag and the visibility of the row around it.
    m_deadAirRow->setVisible(center.isDeadAirDetected());
    m_deadAirText->setText(SafetyBannerTexts::deadAirText(center.deadAirSeconds()));
    m_advance->setVisible(center.autoAdvanceEnabled());
}

// The checks are stored before the popover opens, so the list of this run is in place when it
// appears. Setting the flag lets later refreshes replace that list until the popover reports that
// it closed.
void OnAirSafetyCenterView::runPreflight()
{
    const OnAirSafetyCenter& center = m_services.safetyCenter;
    const QList<OnAirSafetyCheck> checks = center.buildPreflightChecks(m_services.playoutEngine, m_services.audioSettings,
        m_services.microphoneService, m_services.recordingService, m_services.broadcastService);
    m_services.safetyCenter.storePreflightRun(m_clock.now(), checks);
    m_showingPreflight = true;
    m_popover->showBelow(this);
}

QString OnAirSafetyCenterView::statusTitle() const
{
    return m_pill->title();
}

QColor OnAirSafetyCenterView::statusColor() const
{
    return m_pill->color();
}

// Needs the exact caption, such as "Queue"; an unknown title gives null.
ElidedLabel* OnAirSafetyCenterView::chipValue(const QString& title) const
{
    for (const auto& [chipTitle, value] : m_chips) {
        if (chipTitle == title) {
            return value;
        }
    }
    return nullptr;
}

void OnAirSafetyCenterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), namedColor(NamedColor::controlBackground, 0.9));
    // Drawn in the one-point bottom margin that the constructor reserves, so the row doesn't cover
    // it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), namedColor(NamedColor::primaryLabel, 0.06));
}

void OnAirSafetyCenterView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_popover->hide(); // the open list is lost with the banner
}

} // namespace kestovane
