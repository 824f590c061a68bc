/*
 * Builds the toolbar as three groups in a row and keeps their controls in step with the services.
 * A service's signal calls a render method, which reads the whole current state, sets texts and
 * looks and, except for the clock's, ends in fitToWidth to share out the room again. Clicks go the
 * other way: they change a service or the clock and leave the widgets alone, which follow when the
 * change is signalled back. The constructor therefore makes the models first, then the groups,
 * then the connections, and last renders everything once.
 */
#include "app/views/ToolbarView.h"

#include "app/AppUpdateMonitor.h"
#include "app/ElapsedTimeText.h"
#include "app/ToolbarClock.h"
#include "app/views/AppBadge.h"
#include "app/views/KestovaneSettingsLink.h"
#include "app/views/VUBar.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"

#include <algorithm>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kGroupInset = 14;
constexpr int kIconSize = 12;

// Draws the icon at the screen's own resolution: at a ratio of 2 the pixmap is 24 by 24 device
// pixels and shows as 12 by 12.
QPixmap iconRedPixmap(qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(kIconSize, kIconSize) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(QString::fromLatin1(kIconRedResource));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.end();
    // Set only after painting. With the ratio in place earlier, the painter would scale its
    // coordinates and the rectangle, given in device pixels, would reach beyond the pixmap.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// Fill and outline are the same tint at two strengths. The result has no dot, so the pill draws
// the symbol; weight, monospaced and spacing keep their defaults unless the caller changes them
// afterwards.
ToolbarPill::Look pillLook(const QString& symbol, const QString& title, const QColor& content, NamedColor tint,
    double fill, double outline)
{
    ToolbarPill::Look look;
    look.symbol = symbol;
    look.title = title;
    look.contentColor = content;
    look.fill = namedColor(tint, fill);
    look.outline = namedColor(tint, outline);
    return look;
}

} // namespace

ToolbarView::ToolbarView(Services services, std::function<void()> onOpenStats, QWidget* parent)
    : ToolbarView(services, std::move(onOpenStats), Options(), parent)
{
}

ToolbarView::ToolbarView(Services services, std::function<void()> onOpenStats, Options options, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_onOpenStats(std::move(onOpenStats))
    , m_options(std::move(options))
{
    setFixedHeight(kHeight);
    // The clock and the quick broadcast controls must exist before the groups are made, since the
    // groups connect their buttons to them.
    m_clock = new ToolbarClock(m_options.clock, m_options.timeZone, this);
    m_quickBroadcast = new QuickBroadcastControls(
        m_services.broadcast, UserDefaults::standard(), m_options.locateLame, this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The two side groups share the room beside the clock equally, so the clock stays centred.
    m_leftGroup = makeLeftGroup();
    m_centreGroup = makeCentreGroup();
    m_rightGroup = makeRightGroup();
    // With the size hints ignored, the equal stretch of 1 alone divides the room, whatever each
    // side holds. The minimum widths still apply, which is why fitToWidth gives both sides the
    // same one.
    for (QWidget* side : {m_leftGroup, m_rightGroup}) {
        side->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    row->addWidget(m_leftGroup, 1);
    row->addWidget(m_centreGroup, 0);
    row->addWidget(m_rightGroup, 1);

    // Several signals share a renderer. That works in any order, because a renderer takes nothing
    // from the signal and reads all it shows from the models.
    connect(m_clock, &ToolbarClock::onAirChanged, this, &ToolbarView::renderOnAir);
    connect(m_clock, &ToolbarClock::onAirSecondsChanged, this, &ToolbarView::renderOnAir);
    connect(m_clock, &ToolbarClock::currentTimeChanged, this, &ToolbarView::renderClock);
    connect(m_quickBroadcast, &QuickBroadcastControls::changed, this, &ToolbarView::renderQuickBroadcast);
    connect(&m_services.broadcast, &BroadcastService::statusTextChanged, this, &ToolbarView::renderQuickBroadcast);
    connect(&m_services.broadcast, &BroadcastService::streamStatusChanged, this, &ToolbarView::renderQuickBroadcast);
    connect(&m_services.updateMonitor, &AppUpdateMonitor::availableUpdateChanged, this, &ToolbarView::renderUpdate);
    connect(&m_services.audioSettings, &AudioSettings::confidenceSoloSnapshotChanged, this, &ToolbarView::renderListen);
    connect(&m_services.broadcast, &BroadcastService::canMonitorOnAirChanged, this, &ToolbarView::renderListen);
    connect(&m_services.recording, &RecordingService::isRecordingChanged, this, &ToolbarView::renderRecord);
    connect(&m_services.recording, &RecordingService::isFinalizingChanged, this, &ToolbarView::renderRecord);
    connect(&m_services.recording, &RecordingService::recordingDurationChanged, this, &ToolbarView::renderRecord);
    connect(&m_services.recording, &RecordingService::statusTextChanged, this, &ToolbarView::renderRecord);
    // Signals tell of changes only, so the state that already holds is rendered here once. Every
    // widget has to exist by now: the renderers call fitToWidth, which measures the centre and
    // both side groups.
    renderOnAir();
    renderClock();
    renderQuickBroadcast();
    renderUpdate();
    renderListen();
    renderRecord();
    fitToWidth();
}

ToolbarView::~ToolbarView() = default;

void ToolbarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToWidth();
}

// At a narrow window the right group gives up its secondary content step by step (the profile's
// title, the decorative level bars, the pills' titles, then room of the profile menu) until it
// fits half the room beside the clock. Both side groups then ask for the same width, so the clock
// stays in the middle and no control is laid over another. The widths are worked out before
// anything is shown or hidden, so a refit never lays the toolbar out twice.
void ToolbarView::fitToWidth()
{
    // The room on one side of the clock: a toolbar 1200 wide with a centre of 100 leaves 550 for
    // each group.
    const int side = (width() - m_centreGroup->sizeHint().width()) / 2;
    // Each turn tests the form reached so far and moves one step on if it is too wide. With 400
    // per side and widths of 520 for everything, 430 without the title and 338 without the bars as
    // well, it stops at noLevelBars. The last step is taken without a test of its own, as there is
    // nothing left to give up. The steps must stay in rising order, since the fit is compared with
    // < and >= elsewhere.
    Fit fit = Fit::everything;
    for (const Fit step : {Fit::noBroadcastTitle, Fit::noLevelBars, Fit::compactPills, Fit::compactProfileMenu}) {
        if (rightGroupWidth(fit) <= side) {
            break;
        }
        fit = step;
    }
    // Renderers come here often, and most changes of state leave the form as it is; the widgets
    // are then not touched.
    if (fit != m_fit) {
        applyFit(fit);
    }
    // Both sides get the larger need, even if only one has it. Were the minimum set on one side
    // alone, that group would grow at the other's cost and push the clock off the middle.
    const int needed = std::max({kGroupMinimumWidth, m_leftGroup->layout()->minimumSize().width(), rightGroupWidth(fit)});
    m_leftGroup->setMinimumWidth(needed);
    m_rightGroup->setMinimumWidth(needed);
}

// Adds up what the right group would take in the given form, without putting it into that form. It
// repeats by hand what makeRightGroup lays out, so a control added, removed or respaced there must
// be changed here too, or the fit is decided on a wrong width.
int ToolbarView::rightGroupWidth(Fit fit) const
{
    const auto* layout = static_cast<const QHBoxLayout*>(m_rightGroup->layout());
    QList<int> widths;
    const int menu = fit >= Fit::compactProfileMenu ? kCompactProfileMenuWidth : kProfileMenuWidth;
    // The menu and the Go Live pill sit in a row of their own with a spacing of 8, so they count
    // as one entry. Go Live is measured by its plain size hint because it keeps its title in every
    // form.
    widths.append(menu + 8 + m_goLivePill->sizeHint().width());
    if (fit < Fit::noBroadcastTitle) {
        widths.append(std::min(m_broadcastTitle->sizeHint().width(), kTitleMaximumWidth));
    }
    for (const ToolbarPill* pill : {m_updatePill, m_statsPill, m_listenPill, m_recordPill}) {
        // The stats pill may be null. The test is isHidden and not isVisible, because before the
        // window is shown isVisible is false for every pill and none would be counted.
        if (pill && !pill->isHidden()) {
            widths.append(pill->sizeHintFor(fit >= Fit::compactPills).width());
        }
    }
    if (fit < Fit::noLevelBars) {
        // The frame has a fixed size, so its width is right even while it is hidden.
        widths.append(m_levelBarsFrame->width());
    }
    widths.append(1); // the divider
    widths.append(m_settingsLink->sizeHint().width());
    int total = layout->contentsMargins().left() + layout->contentsMargins().right();
    for (int width : widths) {
        total += width;
    }
    // One spacing is counted per entry, though n entries have n - 1 gaps between them: seven
    // entries give 84 pixels where the gaps take 72. The sum thus leans to the wide side.
    return total + layout->spacing() * int(widths.size());
}

void ToolbarView::applyFit(Fit fit)
{
    m_fit = fit;
    m_broadcastTitle->setVisible(fit < Fit::noBroadcastTitle);
    m_levelBarsFrame->setVisible(fit < Fit::noLevelBars);
    // The update pill is switched even while hidden, so it already has the right form when an
    // update makes it appear. Its visibility stays with renderUpdate.
    for (ToolbarPill* pill : {m_updatePill, m_statsPill, m_listenPill, m_recordPill}) {
        if (pill) {
            pill->setCompact(fit >= Fit::compactPills);
        }
    }
    m_profileMenu->setFixedWidth(fit >= Fit::compactProfileMenu ? kCompactProfileMenuWidth : kProfileMenuWidth);
}

QWidget* ToolbarView::makeLeftGroup()
{
    auto* group = new QWidget(this);
    group->setMinimumWidth(kGroupMinimumWidth);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(kGroupInset, 0, 0, 0);
    layout->setSpacing(10);
    m_onAirPill = new ToolbarPill(group);
    connect(m_onAirPill, &QAbstractButton::clicked, m_clock, &ToolbarClock::toggleOnAir);
    // The label starts empty; renderOnAir gives it its text and shows it only while on air.
    m_onAirTimer = TypeScale::label(QString(), TextStyle{11}.digits(), namedColor(NamedColor::red, 0.8), group);
    layout->addWidget(m_onAirPill);
    layout->addWidget(m_onAirTimer);
    layout->addStretch(1);
    return group;
}

QWidget* ToolbarView::makeCentreGroup()
{
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_clockLabel = TypeScale::label(QString(), TextStyle{18, QFont::DemiBold}.digits(), namedColor(NamedColor::primaryLabel), group);
    m_clockLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_clockLabel, 0, Qt::AlignHCenter);

    auto* badge = new QHBoxLayout();
    badge->setSpacing(5);
    auto* icon = new QLabel(group);
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setPixmap(iconRedPixmap(devicePixelRatioF()));
    QLabel* product = TypeScale::label(QString(), TextStyle{9, QFont::Medium}, namedColor(NamedColor::secondaryLabel), group);
    // The letter spacing belongs to the font, so it is set on a copy of the label's font and
    // handed back before the text goes in.
    QFont font = product->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    product->setFont(font);
    product->setText(QStringLiteral("Kestovane").toUpper());
    badge->addWidget(icon);
    badge->addWidget(product);
    column->addLayout(badge);
    // This finds the row among the column's items, so it has an effect only after addLayout.
    column->setAlignment(badge, Qt::AlignHCenter);
    return group;
}

QWidget* ToolbarView::makeRightGroup()
{
    auto* group = new QWidget(this);
    group->setMinimumWidth(kGroupMinimumWidth);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, kGroupInset, 0);
    layout->setSpacing(12);
    // The stretch comes first, so spare room gathers at the clock's side and the controls stay
    // against the right edge.
    layout->addStretch(1);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    m_profileMenu = new QComboBox(group);
    m_profileMenu->setFixedWidth(kProfileMenuWidth);
    m_profileMenu->setFocusPolicy(Qt::NoFocus);
    // The activated signal is sent for the user's choice only. Setting the index from
    // renderQuickBroadcast therefore never comes back as a choice.
    connect(m_profileMenu, &QComboBox::activated, m_quickBroadcast, &QuickBroadcastControls::choose);
    m_goLivePill = new ToolbarPill(group);
    // The reserved titles come from the same function that makes the shown looks, so a reworded
    // title keeps its room without a change here.
    m_goLivePill->setReservedTitles({goLiveLook(true).title, goLiveLook(false).title});
    connect(m_goLivePill, &QAbstractButton::clicked, m_quickBroadcast, &QuickBroadcastControls::toggleQuickBroadcast);
    controls->addWidget(m_profileMenu);
    controls->addWidget(m_goLivePill);
    layout->addLayout(controls);
    m_broadcastTitle = TypeScale::label(QString(), TextStyle{11, QFont::Medium}, namedColor(NamedColor::secondaryLabel), group);
    m_broadcastTitle->setMaximumWidth(kTitleMaximumWidth);
    layout->addWidget(m_broadcastTitle);

    m_updatePill = new ToolbarPill(group);
    connect(m_updatePill, &QAbstractButton::clicked, this, [this] {
        // There may be no updater; the click then does nothing.
        if (AppUpdater* updater = m_services.updateMonitor.updater()) {
            updater->checkForUpdates();
        }
    });
    layout->addWidget(m_updatePill);

    // Without a callback no stats pill is made, which is why the loops over the pills test each
    // pointer.
    if (m_onOpenStats) {
        m_statsPill = new ToolbarPill(group);
        m_statsPill->setLook(pillLook(QStringLiteral("chart.bar.xaxis"), QStringLiteral("Stats"),
            namedColor(NamedColor::primaryLabel), NamedColor::blue, 0.13, 0.35));
        connect(m_statsPill, &QAbstractButton::clicked, this, [this] { m_onOpenStats(); });
        layout->addWidget(m_statsPill);
    }

    m_listenPill = new ToolbarPill(group);
    // Only the setting is flipped here. The pill changes when the settings signal the new snapshot
    // and renderListen runs.
    connect(m_listenPill, &QAbstractButton::clicked, this, [this] {
        AudioSettings& settings = m_services.audioSettings;
        settings.setConfidenceSolo(!settings.confidenceSoloOn());
    });
    m_listenPill->setReservedTitles({listenLook(true).title, listenLook(false).title});
    m_recordPill = new ToolbarPill(group);
    // Room for a recording's clock up to ten hours beside "Record" and "Saving".
    m_recordPill->setReservedTitles({recordLook(false, false, 0).title, recordLook(false, true, 0).title,
        recordLook(true, false, 10 * 3600 - 1).title});
    connect(m_recordPill, &QAbstractButton::clicked, this, &ToolbarView::toggleRecording);
    layout->addWidget(m_listenPill);
    layout->addWidget(m_recordPill);
    layout->addWidget(makeLevelBars(group));

    auto* divider = new QWidget(group);
    divider->setFixedSize(1, 20);
    // A plain widget paints no background by itself; with this it fills itself with the palette's
    // Window colour, set below.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::primaryLabel, 0.15));
    divider->setPalette(palette);
    layout->addWidget(divider);

    m_settingsLink = new KestovaneSettingsLink(group);
    layout->addWidget(m_settingsLink);
    return group;
}

QWidget* ToolbarView::makeLevelBars(QWidget* parent)
{
    auto* frame = new QWidget(parent);
    m_levelBarsFrame = frame;
    // Fixed so that rightGroupWidth can read the width before any layout has run and while the
    // bars are hidden.
    frame->setFixedSize(80, 18);
    auto* bars = new QHBoxLayout(frame);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(2);
    bars->addStretch(1);
    for (int index = 0; index < VUBar::kCount; ++index) {
        auto* bar = new VUBar(index, m_options.clock, frame);
        m_levelBars.append(bar);
        bars->addWidget(bar);
    }
    bars->addStretch(1);
    return frame;
}

// Both states have a dot, so the symbol stays empty and is not drawn. Off air the glow is
// transparent, which makes the pill leave out the halo.
ToolbarPill::Look ToolbarView::onAirLook(bool onAir)
{
    ToolbarPill::Look look;
    look.title = onAir ? QStringLiteral("ON AIR") : QStringLiteral("OFF AIR");
    look.weight = QFont::Bold;
    look.monospaced = true;
    if (onAir) {
        look.dot = ToolbarPill::Dot{namedColor(NamedColor::red), namedColor(NamedColor::red, 0.8)};
        look.contentColor = namedColor(NamedColor::red);
        look.fill = namedColor(NamedColor::red, 0.12);
        look.outline = namedColor(NamedColor::red, 0.3);
    } else {
        look.dot = ToolbarPill::Dot{namedColor(NamedColor::secondaryLabel, 0.4), Qt::transparent};
        look.contentColor = namedColor(NamedColor::secondaryLabel);
        look.fill = namedColor(NamedColor::secondaryLabel, 0.08);
        look.outline = namedColor(NamedColor::secondaryLabel, 0.2);
    }
    return look;
}

// The title names what a click will do and not the present state: a live stream shows "Stop".
ToolbarPill::Look ToolbarView::goLiveLook(bool live)
{
    const QColor content = namedColor(NamedColor::primaryLabel);
    return live ? pillLook(QStringLiteral("stop.fill"), QStringLiteral("Stop"), content, NamedColor::red, 0.14, 0.35)
                : pillLook(QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("Go Live"), content,
                      NamedColor::accent, 0.14, 0.35);
}

ToolbarPill::Look ToolbarView::listenLook(bool soloOn)
{
    const QColor content = namedColor(NamedColor::primaryLabel);
    return soloOn ? pillLook(QStringLiteral("speaker.wave.3.fill"), QStringLiteral("Hear On-Air: On"), content,
                        NamedColor::pink, 0.16, 0.42)
                  : pillLook(QStringLiteral("speaker.wave.2.bubble.left"), QStringLiteral("Hear On-Air: Off"), content,
                        NamedColor::pink, 0.10, 0.26);
}

// Recording is tested first, so it wins if both flags are set. The duration counts only while
// recording, which lets makeRightGroup pass 0 for the other two titles.
ToolbarPill::Look ToolbarView::recordLook(bool isRecording, bool isFinalizing, double recordingDuration)
{
    ToolbarPill::Look look;
    if (isRecording) {
        look = pillLook(QStringLiteral("stop.circle.fill"), recordingDurationText(recordingDuration),
            namedColor(NamedColor::red), NamedColor::red, 0.12, 0.35);
    } else if (isFinalizing) {
        look = pillLook(QStringLiteral("hourglass.circle"), QStringLiteral("Saving"), namedColor(NamedColor::orange),
            NamedColor::orange, 0.12, 0.35);
    } else {
        look = pillLook(QStringLiteral("record.circle"), QStringLiteral("Record"), namedColor(NamedColor::secondaryLabel),
            NamedColor::secondaryLabel, 0.08, 0.2);
    }
    // The same spacing in every state: the pill's width includes the spacing of its current look,
    // so a differing one would move the neighbours despite the reserved titles.
    look.spacing = 8;
    return look;
}

void ToolbarView::renderOnAir()
{
    const bool onAir = m_clock->isOnAir();
    m_onAirPill->setLook(onAirLook(onAir));
    m_onAirTimer->setVisible(onAir);
    m_onAirTimer->setText(m_clock->onAirTimerText());
    for (VUBar* bar : std::as_const(m_levelBars)) {
        bar->setActive(onAir);
    }
    // Showing or hiding the timer changes the left group's minimum width, which counts in the
    // width both sides share.
    fitToWidth();
}

void ToolbarView::renderClock()
{
    m_clockLabel->setText(m_clock->clockText());
}

void ToolbarView::renderQuickBroadcast()
{
    const QList<BroadcastServerConfig>& configs = m_quickBroadcast->configs();
    {
        // Clearing and refilling the menu changes its current index several times. The blocker
        // keeps these passing values from any listener and ends with the block, before the menu is
        // enabled or disabled.
        const QSignalBlocker blocker(m_profileMenu);
        m_profileMenu->clear();
        for (const BroadcastServerConfig& config : configs) {
            m_profileMenu->addItem(config.displayName(), config.idText());
        }
        m_profileMenu->setCurrentIndex(m_quickBroadcast->selectedIndex());
    }
    m_profileMenu->setEnabled(m_quickBroadcast->canChoose());
    m_goLivePill->setLook(goLiveLook(m_quickBroadcast->isLive()));
    m_goLivePill->setEnabled(m_quickBroadcast->canToggle());
    // The stream's status, so a reconnect under way or a refused Go Live is seen in the window.
    m_goLivePill->setToolTip(m_services.broadcast.statusSummary());
    const QString title = m_quickBroadcast->selectedBroadcastTitle();
    // The title is cut to the same limit that rightGroupWidth uses, so a long one ends in an
    // ellipsis and not in a clipped letter.
    m_broadcastTitle->setText(m_broadcastTitle->fontMetrics().elidedText(title, Qt::ElideRight, kTitleMaximumWidth));
    fitToWidth();
}

void ToolbarView::renderUpdate()
{
    const std::optional<AppUpdateInfo> update = m_services.updateMonitor.availableUpdate();
    // Without an update the pill keeps its last look and is merely hidden. A new look leaves its
    // compact form alone, as that is stored apart from the look.
    if (update) {
        ToolbarPill::Look look = pillLook(QStringLiteral("arrow.down.circle.fill"), QStringLiteral("Update Available"),
            namedColor(NamedColor::green), NamedColor::green, 0.16, 0.42);
        look.weight = QFont::Bold;
        m_updatePill->setLook(look);
        m_updatePill->setToolTip(QStringLiteral("Install Kestovane ") + update->versionLabel());
    }
    // Must come before fitToWidth, which counts only the pills that are not hidden.
    m_updatePill->setVisible(update.has_value());
    fitToWidth();
}

void ToolbarView::renderListen()
{
    const bool soloOn = m_services.audioSettings.confidenceSoloOn();
    // The solo plays the program mix on the program device in place of the local output; the pill
    // waits until the streaming service has the settings it monitors with. Should the monitor not
    // play, the service ends the solo itself and says why.
    const bool canListen = soloOn || m_services.broadcast.canMonitorOnAir();
    m_listenPill->setLook(listenLook(soloOn));
    // A solo that is on keeps the pill enabled even when monitoring is not possible, so it can
    // still be switched off.
    m_listenPill->setEnabled(canListen);
    if (!canListen) {
        m_listenPill->setToolTip(QStringLiteral("Hear On-Air is not ready yet."));
    } else {
        m_listenPill->setToolTip(soloOn ? QStringLiteral("On-air monitor is active.")
                                        : QStringLiteral("Monitor the broadcast and recording mix."));
    }
    fitToWidth();
}

void ToolbarView::renderRecord()
{
    const RecordingService& recording = m_services.recording;
    // This runs at each change of the duration, but the pill skips a look equal to its last one,
    // so it repaints only when the text or the state differs.
    m_recordPill->setLook(recordLook(recording.isRecording(), recording.isFinalizing(), recording.recordingDuration()));
    m_recordPill->setEnabled(!recording.isFinalizing());
    m_recordPill->setToolTip(recording.statusText());
    fitToWidth();
}

// While a recording is being finalized a call does nothing, so no new one starts before the last
// is saved. The pill is also disabled then; the test here holds for every other way of calling.
void ToolbarView::toggleRecording()
{
    RecordingService& recording = m_services.recording;
    if (recording.isRecording()) {
        recording.stopRecording();
    } else if (!recording.isFinalizing()) {
        recording.startRecording();
    }
}

void ToolbarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Started on show and stopped on hide, so the clock is not kept running by this view while
    // nobody can see it.
    m_clock->start();
    // Loaded at every show and not just the first. The menu is filled through the changed signal,
    // which was connected in the constructor.
    m_quickBroadcast->loadQuickBroadcastConfigs();
}

void ToolbarView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}

void ToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), namedColor(NamedColor::panelBackground));
    // A line one pixel high on the bottom row, y = height() - 1. It is painted after the
    // background, which would otherwise cover it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), namedColor(NamedColor::primaryLabel, 0.06));
}

} // namespace kestovane
