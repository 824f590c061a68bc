/*
 * Runs the automation dialog: saved clocks on the left, the active clock's slots in the middle,
 * settings and build controls on the right. The controller's settings hold the clock being edited.
 * Edits go through writeSettings, and followSettings answers the controller's signal by storing
 * the clock in m_clockLibrary, dropping an outdated preview and redrawing. The library's
 * activeClockID decides which saved clock is stored to, so it must be right before settings are
 * written. Builds run in an AutomationGenerationRun, and m_run marks the one run the dialog still
 * follows.
 */
#include "shows/views/PlayoutAutomationEditorSheet.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/Divider.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"
#include "platform/views/TypeScale.h"
#include "shows/AutomationController.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/SlotCategoryOptions.h"
#include "shows/TimecodeText.h"
#include "shows/views/AutomationClockTimeline.h"
#include "shows/views/AutomationSettingsCards.h"
#include "shows/views/TwoLineElidedLabel.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/TypeScale.h"
#include "shows/TimecodeText.h"
#include <QProgressBar>
#include <QHideEvent>
#include <algorithm>
#include <cmath>
#include "shows/views/AutomationSlotEditorRow.h"
#include "shows/views/TwoLineRowDelegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

namespace {

constexpr int kClockIdRole = Qt::UserRole;
constexpr int kClockColumnWidth = 260;
constexpr int kSlotPaneMinimumWidth = 480;
constexpr int kSettingsPaneWidth = 340;
// QProgressBar counts in whole numbers, so a progress between 0 and 1 is spread over this many
// steps.
constexpr int kProgressSteps = 1000;
constexpr qsizetype kShownDecisions = 12;

// A prominent button ignores the tint: it takes white text on the accent colour, and its border
// matches its fill.
QPushButton* actionButton(const QString& title, const QString& symbol, const QColor& tint, bool prominent, QWidget* parent)
{
    const QColor text = prominent ? namedColor(NamedColor::white) : tint;
    auto* button = new QPushButton(SymbolIcons::icon(symbol, text), title, parent);
    // Return in a dialog can press an auto-default button. With that turned off, Return in the
    // clock's name field does not start one of these actions.
    button->setAutoDefault(false);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 5px 10px; }"
                       "QPushButton:disabled { color: %4; background: %5; }")
            .arg(prominent ? styleSheetColor(namedColor(NamedColor::accent)) : styleSheetColor(namedColor(NamedColor::white, 0.08)), styleSheetColor(text),
                prominent ? styleSheetColor(namedColor(NamedColor::accent)) : styleSheetColor(namedColor(NamedColor::white, 0.12)),
                styleSheetColor(namedColor(NamedColor::tertiaryLabel)), styleSheetColor(namedColor(NamedColor::white, 0.04))));
    return button;
}

QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, namedColor(NamedColor::primaryLabel)));
    button->setToolTip(help);
    // The button shows an icon and no text, so the help text also serves as the name that a screen
    // reader announces.
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

// The scroll area takes ownership of the content, which is why callers may build it without a
// parent. The content follows the viewport's width, and the vertical bar stays visible at all
// times so that this width does not jump as rows come and go.
QScrollArea* verticalScroller(QWidget* content, QWidget* parent)
{
    auto* scroller = new QScrollArea(parent);
    scroller->setWidget(content);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return scroller;
}

} // namespace

// Builds the widgets first, then fills the caches, then connects the signals and draws last. The
// stored clock is written to the settings before settingsChanged is connected, so that write does
// not run followSettings while the caches are still empty.
PlayoutAutomationEditorSheet::PlayoutAutomationEditorSheet(PlayoutEngine& engine, MusicLibraryManager& library,
    ImagingManager& imaging, AutomationController& automation, QWidget* parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_library(library)
    , m_imaging(imaging)
    , m_automation(automation)
    , m_clockLibrary(AutomationClockLibrary::load(automation.settings()))
{
    QVBoxLayout* column = beginSheet(
        *this, QStringLiteral("Automation"), QSize(1080, kMinimumHeight), QSize(1180, 820), makeHeader());
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->addWidget(makeClockColumn());
    panes->addWidget(makeDivider(this, Qt::Vertical));
    panes->addWidget(makeSlotPane(), 1);
    panes->addWidget(makeDivider(this, Qt::Vertical));
    panes->addWidget(makeSettingsPane());
    column->addLayout(panes, 1);

    // On appearance: the stored clock wins, then the cached lists and figures.
    syncWithClockLibrary();
    // The lists have to be ready before refreshSlotPane runs below, because a slot row is given
    // them when it is made.
    m_musicOptions = buildMusicCategoryOptions(m_library);
    m_imagingOptions = kestovane::imagingCategoryOptions(m_imaging);
    refreshLogSummary();
    // These copies are taken after the stored clock has been applied. The first settingsChanged is
    // then compared with what the dialog shows and not with what the settings held before it
    // opened.
    m_seenClockName = settings().clockName;
    m_seenSlots = settings().clockSlots;
    m_seenBuckets = m_library.customBuckets();
    m_seenImagingCount = m_imaging.items().size();
    m_seenLogCount = m_engine.items().size();

    connect(&m_automation, &AutomationController::settingsChanged, this, &PlayoutAutomationEditorSheet::followSettings);
    connect(&m_library, &MusicLibraryManager::contentVersionChanged, this,
        &PlayoutAutomationEditorSheet::refreshCategoryOptions);
    // A refresh makes every slot row rebuild its menu, so it is done only if the buckets differ
    // from those last seen.
    connect(&m_library, &MusicLibraryManager::customBucketsChanged, this, [this] {
        if (m_library.customBuckets() != m_seenBuckets) {
            m_seenBuckets = m_library.customBuckets();
            refreshCategoryOptions();
        }
    });
    connect(&m_imaging, &ImagingManager::itemsChanged, this, [this] {
        if (m_imaging.items().size() != m_seenImagingCount) {
            m_seenImagingCount = m_imaging.items().size();
            refreshCategoryOptions();
        }
    });
    // Inserting, removing and resetting rows share this check. Adding up the log walks through the
    // whole list, and a signal that leaves the number of items as it was does not start it.
    const auto followLogCount = [this] {
        if (m_engine.items().size() != m_seenLogCount) {
            m_seenLogCount = m_engine.items().size();
            refreshLogSummary();
        }
    };
    connect(&m_engine, &PlayoutEngine::rowsInserted, this, followLogCount);
    connect(&m_engine, &PlayoutEngine::rowsRemoved, this, followLogCount);
    connect(&m_engine, &PlayoutEngine::rowsReset, this, followLogCount);

    refreshHeader();
    refreshClockList();
    refreshSlotPane();
}

PlayoutAutomationEditorSheet::~PlayoutAutomationEditorSheet() = default;

const PlayoutAutomationSettings& PlayoutAutomationEditorSheet::settings() const
{
    return m_automation.settings();
}

// The change works on a copy that is handed over whole, so several fields reach the controller in
// one step and a clock's name does not arrive without its slots. settings() returns a reference to
// the controller's own data, so a caller that needs the old values after this call has to copy
// them first.
void PlayoutAutomationEditorSheet::writeSettings(const std::function<void(PlayoutAutomationSettings&)>& change)
{
    PlayoutAutomationSettings changed = settings();
    change(changed);
    m_automation.setSettings(changed);
}

// Adds up the items that are not yet played and have a duration. "3:45" counts as 3 × 60 + 45 =
// 225 seconds and "1:02:03" as 3600 + 120 + 3 = 3723. Seconds may have a fraction.
double PlayoutAutomationEditorSheet::activeLogDurationSeconds(const QList<PlayoutItem>& items)
{
    double total = 0;
    for (const PlayoutItem& item : items) {
        if (item.status == PlayoutItem::PlayoutStatus::played || !item.duration) {
            continue;
        }
        QList<double> numbers;
        // Empty and non-numeric pieces are dropped before the number of pieces decides the format,
        // so "1::30" reads as 90 seconds. A single number, or more than three, adds nothing to the
        // total.
        for (const QString& piece : item.duration->split(u':', Qt::SkipEmptyParts)) {
            bool ok = false;
            const double number = piece.toDouble(&ok);
            if (ok) {
                numbers.append(number);
            }
        }
        if (numbers.size() == 2) {
            total += numbers[0] * 60 + numbers[1];
        } else if (numbers.size() == 3) {
            total += numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
        }
    }
    return total;
}

// The two figures cover different items: the count takes those with the status queued, while the
// duration takes everything that is not played.
void PlayoutAutomationEditorSheet::refreshLogSummary()
{
    const QList<PlayoutItem>& items = m_engine.items();
    m_queuedCount = int(std::count_if(items.cbegin(), items.cend(),
        [](const PlayoutItem& item) { return item.status == PlayoutItem::PlayoutStatus::queued; }));
    m_activeLogDuration = formatHoursMinutes(activeLogDurationSeconds(items));
    if (m_cards != nullptr) {
        m_cards->setLogFigures(m_queuedCount, m_activeLogDuration);
    }
}

// Hands the new lists to the rows that exist; rows made later get them in refreshSlotRows. The
// categories already chosen in slots are not touched.
void PlayoutAutomationEditorSheet::refreshCategoryOptions()
{
    m_musicOptions = buildMusicCategoryOptions(m_library);
    m_imagingOptions = kestovane::imagingCategoryOptions(m_imaging);
    for (AutomationSlotEditorRow* row : std::as_const(m_rows)) {
        row->setCategoryOptions(m_musicOptions, m_imagingOptions);
    }
    refreshLogSummary();
}

// Switching on does not set the flag here. It starts a run, and until the settings say otherwise
// refreshHeader puts the switch back to off and locks it. Switching off cancels the run before it
// clears the flag, and then resets the progress even if there was no run to cancel.
void PlayoutAutomationEditorSheet::setAutomationEnabled(bool enabled)
{
    if (enabled) {
        startGenerationTask(AutomationGenerationRun::Kind::start);
        return;
    }
    cancelGenerationTask();
    m_isGeneratingShow = false;
    m_progressText.clear();
    m_progressValue = 0;
    m_automation.setAutomationEnabled(false);
    m_status = QStringLiteral("Automation off.");
    refreshHeader();
    refreshRunControls();
}

// Keeps the result and shows a new card for it; without a result a null card is passed. Code that
// changes the slots drops the preview through this method, because a preview built from other
// slots would mislead.
void PlayoutAutomationEditorSheet::setPreviewResult(std::optional<PlayoutAutomationScheduler::BuildResult> result)
{
    m_previewResult = std::move(result);
    if (m_cards != nullptr) {
        m_cards->setPreviewCard(m_previewResult ? makePreviewCard(*m_previewResult) : nullptr);
    }
}

// One run is followed at a time, so the previous one is let go before m_run takes the new one. The
// run is a child of the dialog, but it is normally deleted by its own finished signal well before
// that.
void PlayoutAutomationEditorSheet::startGenerationTask(AutomationGenerationRun::Kind kind)
{
    cancelGenerationTask();
    auto* run = new AutomationGenerationRun(kind, m_engine, m_automation, this);
    m_run = run;
    // The length is added up when the run asks for it and not now, so items that have joined the
    // log in the meantime are counted.
    run->setLogLength([this] { return activeLogDurationSeconds(m_engine.items()); });
    run->setPlaylistLoader([this](std::function<void()> done) { m_cards->loadSpotifyTracks(false, std::move(done)); });
    connect(run, &AutomationGenerationRun::statusChanged, this, [this](const QString& status) {
        m_status = status;
        refreshHeader();
    });
    connect(run, &AutomationGenerationRun::progressChanged, this, [this, run](const QString& text, double value) {
        // Progress from a run that has been replaced must not move the bar of the current one.
        if (run != m_run) {
            return;
        }
        m_progressText = text;
        m_progressValue = value;
        refreshRunControls();
    });
    connect(run, &AutomationGenerationRun::previewDropped, this, [this] { setPreviewResult(std::nullopt); });
    connect(run, &AutomationGenerationRun::previewReady, this,
        [this](const PlayoutAutomationScheduler::BuildResult& result) { setPreviewResult(result); });
    connect(run, &AutomationGenerationRun::finished, this, [this, run] {
        // The run is the sender of this signal, so it may not be deleted on the spot. The check
        // after it leaves the busy state alone if another run has taken over.
        run->deleteLater();
        if (run != m_run) {
            return;
        }
        m_run = nullptr;
        m_isGeneratingShow = false;
        m_progressText.clear();
        m_progressValue = 0;
        refreshHeader();
        refreshRunControls();
    });
    // The busy state is set before start is called. A run that finishes within start then finds
    // m_run in place and resets the state; in the opposite order the dialog would stay busy with
    // no run left.
    m_isGeneratingShow = true;
    refreshHeader();
    refreshRunControls();
    run->start();
}

// Lets go of the current run and makes the dialog idle at once, without waiting for the run to
// end. With no run it changes nothing, so callers need not check first.
void PlayoutAutomationEditorSheet::cancelGenerationTask()
{
    if (m_run == nullptr) {
        return;
    }
    AutomationGenerationRun* run = m_run;
    // Emptied before cancel is called, so whatever that call sets off finds no current run.
    m_run = nullptr;
    // A run waiting in a yield stops at its next checkpoint (or, past the build, still adds its
    // items); the editor no longer follows it and is idle at once.
    disconnect(run, nullptr, this, nullptr);
    // The handler that deletes a finished run has just been disconnected, so the run now has to
    // delete itself. This is connected before cancel, in case the run finishes within that call.
    connect(run, &AutomationGenerationRun::finished, run, &QObject::deleteLater);
    run->cancel();
    m_isGeneratingShow = false;
    m_progressText.clear();
    m_progressValue = 0;
    refreshHeader();
    refreshRunControls();
}

// Closing the dialog hides it, so the Close button ends a run by this path too.
void PlayoutAutomationEditorSheet::hideEvent(QHideEvent* event)
{
    cancelGenerationTask();
    QDialog::hideEvent(event);
}

// The box is made without a parent and gets one when makeSettingsPane adds it to the cards. The
// progress block is a widget of its own so that bar and label can be hidden together.
QWidget* PlayoutAutomationEditorSheet::makeRunControls()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_progressBlock = new QWidget(box);
    auto* progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_progressBar = new QProgressBar(m_progressBlock);
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMaximumHeight(6);
    progress->addWidget(m_progressBar);
    m_progressLabel = new ElidedLabel(QString(), m_progressBlock);
    m_progressLabel->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold), m_progressLabel->font()));
    TypeScale::setTextColor(m_progressLabel, namedColor(NamedColor::secondaryLabel));
    progress->addWidget(m_progressLabel);
    column->addWidget(m_progressBlock);
    auto* buttons = new QHBoxLayout;
    m_buildButton = actionButton(QStringLiteral("Build Log"), QStringLiteral("sparkles"), namedColor(NamedColor::accent), true, box);
    m_previewButton = actionButton(QStringLiteral("Preview"), QStringLiteral("checklist"), namedColor(NamedColor::primaryLabel), false, box);
    m_previewButton->setToolTip(QStringLiteral("Preview the next automation build."));
    buttons->addWidget(m_buildButton, 1);
    buttons->addWidget(m_previewButton, 1);
    column->addLayout(buttons);
    connect(m_buildButton, &QPushButton::clicked, this, [this] { startGenerationTask(AutomationGenerationRun::Kind::build); });
    connect(m_previewButton, &QPushButton::clicked, this, [this] { startGenerationTask(AutomationGenerationRun::Kind::preview); });
    return box;
}

// Returns early until makeRunControls has built the widgets. A clock without slots gives a run
// nothing to build from, so both buttons then stay disabled, as they do during a run.
void PlayoutAutomationEditorSheet::refreshRunControls()
{
    if (m_progressBlock == nullptr) {
        return;
    }
    m_progressBlock->setVisible(m_isGeneratingShow);
    // A progress of 0.4567 becomes step 457, and values outside 0 to 1 are held at the ends.
    m_progressBar->setValue(int(std::lround(std::clamp(m_progressValue, 0.0, 1.0) * kProgressSteps)));
    m_progressLabel->setText(m_progressText.isEmpty() ? QStringLiteral("Generating show") : m_progressText);
    const bool canRun = !settings().clockSlots.isEmpty() && !m_isGeneratingShow;
    m_buildButton->setEnabled(canRun);
    m_previewButton->setEnabled(canRun);
}

QWidget* PlayoutAutomationEditorSheet::makePreviewCard(const PlayoutAutomationScheduler::BuildResult& result)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* summary = new QHBoxLayout;
    summary->addWidget(TypeScale::label(QStringLiteral("%1 items").arg(result.items.size()),
        TypeScale::caption.weighted(QFont::DemiBold), content));
    summary->addStretch(1);
    summary->addWidget(TypeScale::label(formatHoursMinutes(result.totalSeconds),
        TypeScale::caption.weighted(QFont::DemiBold).digits(), namedColor(NamedColor::secondaryLabel), content));
    column->addLayout(summary);
    // The rows are capped and the rest is counted: 15 decisions give 12 rows and "+3 more", while
    // exactly 12 give no such line.
    const qsizetype shown = std::min<qsizetype>(result.decisions.size(), kShownDecisions);
    for (qsizetype i = 0; i < shown; ++i) {
        column->addWidget(makeDecisionRow(result.decisions[i], content));
    }
    if (result.decisions.size() > kShownDecisions) {
        column->addWidget(TypeScale::label(QStringLiteral("+%1 more").arg(result.decisions.size() - kShownDecisions),
            TypeScale::caption, namedColor(NamedColor::secondaryLabel), content));
    }
    auto* card = AutomationSettingsCards::automationCard(QStringLiteral("Preview"), content);
    card->setObjectName(QStringLiteral("previewCard"));
    return card;
}

QWidget* PlayoutAutomationEditorSheet::makeDecisionRow(const PlayoutAutomationScheduler::BuildDecision& decision, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("decisionRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* symbol = new QLabel(row);
    // The fixed width lets the titles of successive rows start at the same place whichever symbol
    // a row has.
    symbol->setFixedWidth(14);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setPixmap(SymbolIcons::pixmap(
        decision.accepted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle"), QSize(12, 12),
        namedColor(decision.accepted ? NamedColor::green : NamedColor::orange), row->devicePixelRatioF()));
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(decision.title, row);
    title->setObjectName(QStringLiteral("decisionTitle"));
    title->setElideMode(Qt::ElideRight);
    title->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold), title->font()));
    texts->addWidget(title);
    auto* detail = new TwoLineElidedLabel(decision.detail, row);
    detail->setObjectName(QStringLiteral("decisionDetail"));
    detail->setFont(TypeScale::font(TypeScale::caption2, detail->font()));
    TypeScale::setTextColor(detail, namedColor(NamedColor::secondaryLabel));
    texts->addWidget(detail);
    // The texts take all the spare width. Symbol and minute are aligned to the top, which keeps
    // them level with the title when the detail makes the row taller.
    line->addLayout(texts, 1);
    line->addSpacing(6);
    auto* minute = TypeScale::label(QString::asprintf(":%02d", decision.minute), TypeScale::caption2.digits(),
        namedColor(NamedColor::secondaryLabel), row);
    minute->setObjectName(QStringLiteral("decisionMinute"));
    line->addWidget(minute, 0, Qt::AlignTop);
    return row;
}

// Makes the settings match the active saved clock and overwrites them only where name or slots
// differ. If the library names no active clock, or one it does not hold, the settings stay as they
// are and nothing is saved here.
void PlayoutAutomationEditorSheet::syncWithClockLibrary()
{
    m_clockLibrary.ensureValid(settings());
    if (!m_clockLibrary.activeClockID) {
        return;
    }
    const auto active = std::find_if(m_clockLibrary.clocks.cbegin(), m_clockLibrary.clocks.cend(),
        [&](const AutomationSavedClock& clock) { return clock.id == *m_clockLibrary.activeClockID; });
    if (active == m_clockLibrary.clocks.cend()) {
        return;
    }
    if (settings().clockName != active->name || settings().clockSlots != active->clockSlots) {
        const AutomationSavedClock clock = *active;
        writeSettings([&](PlayoutAutomationSettings& changed) {
            changed.clockName = clock.name;
            changed.clockSlots = clock.clockSlots;
        });
    }
    m_clockLibrary.save();
}

// The signal comes for any setting, so name and slots are compared with those last seen to find
// out whether the clock itself changed. Only then is it stored and redrawn; header and run
// controls are refreshed in either case.
void PlayoutAutomationEditorSheet::followSettings()
{
    const bool nameChanged = settings().clockName != m_seenClockName;
    const bool slotsChanged = settings().clockSlots != m_seenSlots;
    // Remembered before the work below, so that a further signal set off by it is not taken for
    // the same change again.
    m_seenClockName = settings().clockName;
    m_seenSlots = settings().clockSlots;
    if (nameChanged || slotsChanged) {
        // Stored before the list is redrawn, because refreshClockList reads names and summaries
        // from the library and not from the settings.
        saveActiveClock();
    }
    if (slotsChanged) {
        setPreviewResult(std::nullopt);
    }
    refreshHeader();
    if (nameChanged || slotsChanged) {
        refreshClockList();
        refreshSlotPane();
    }
    refreshRunControls();
}

// Copies the settings into the clock that activeClockID names at this moment, then saves the
// library.
void PlayoutAutomationEditorSheet::saveActiveClock()
{
    m_clockLibrary.storeActiveClock(settings());
    m_clockLibrary.save();
}

// Makes a saved clock the one being edited. storingCurrentFirst is true for a choice in the list.
// Adding and duplicating have already stored the old clock, and after a deletion the settings
// still hold the deleted clock, which must not be stored into another one.
void PlayoutAutomationEditorSheet::activateClock(const QUuid& id, bool storingCurrentFirst)
{
    if (storingCurrentFirst) {
        m_clockLibrary.storeActiveClock(settings());
    }
    // Has to precede writeSettings. That call leads to followSettings, which stores the settings
    // into the active clock; with the old id still in place, the new clock's slots would overwrite
    // the old clock.
    m_clockLibrary.activeClockID = id;
    const auto found = std::find_if(m_clockLibrary.clocks.cbegin(), m_clockLibrary.clocks.cend(),
        [&](const AutomationSavedClock& clock) { return clock.id == id; });
    if (found != m_clockLibrary.clocks.cend()) {
        // Copied because the write below leads to a store into the library, which may change the
        // very entry that found points to.
        const AutomationSavedClock clock = *found;
        writeSettings([&](PlayoutAutomationSettings& changed) {
            changed.clockName = clock.name;
            changed.clockSlots = clock.clockSlots;
        });
        // followSettings drops the preview when the slots differ. Here it is dropped even if both
        // clocks have equal slots.
        setPreviewResult(std::nullopt);
        m_status = QStringLiteral("Loaded %1.").arg(clock.name);
    }
    m_clockLibrary.save();
    refreshHeader();
    // Two clocks can have the same name and slots. followSettings then sees no change, so the
    // list's current row has to be moved here.
    refreshClockList();
}

void PlayoutAutomationEditorSheet::addNewClock()
{
    m_clockLibrary.storeActiveClock(settings());
    // With two clocks the new one is called "Clock 3". After deletions a name can occur twice,
    // which does no harm because clocks are told apart by id.
    const QUuid id = m_clockLibrary.addClock(QStringLiteral("Clock %1").arg(m_clockLibrary.clocks.size() + 1));
    m_clockLibrary.save();
    activateClock(id, false);
}

void PlayoutAutomationEditorSheet::duplicateCurrentClock()
{
    // Stored first so that the duplicate is made from the settings as they stand.
    m_clockLibrary.storeActiveClock(settings());
    if (const std::optional<QUuid> id = m_clockLibrary.duplicateActiveClock()) {
        m_clockLibrary.save();
        activateClock(*id, false);
    }
}

// The library removes the active clock and may return the id of the clock to show next. Without an
// id no clock is loaded: the settings keep their slots and only the list is redrawn.
void PlayoutAutomationEditorSheet::deleteCurrentClock()
{
    const std::optional<QUuid> id = m_clockLibrary.deleteActiveClock();
    m_clockLibrary.save();
    if (id) {
        activateClock(*id, false);
    } else {
        refreshClockList();
    }
}

// Places the new slot four minutes after the latest one, but not beyond 59: slots at 0 and 12 give
// 16, and one at 58 gives 59. The starting value of -4 makes the first slot of an empty clock land
// on minute 0, and it also keeps negative stored minutes from counting.
void PlayoutAutomationEditorSheet::addSlot(AutomationSlotKind kind)
{
    const QList<AutomationClockSlot>& current = settings().clockSlots;
    // Stored minutes are unchecked: m + 4 must not overflow after a minute of INT_MAX.
    qint64 largest = -4;
    for (const AutomationClockSlot& slot : current) {
        largest = std::max<qint64>(largest, slot.minute);
    }
    AutomationClockSlot slot;
    slot.minute = int(std::min<qint64>(largest + 4, 59));
    slot.kind = kind;
    slot.category = QString::fromLatin1(kind == AutomationSlotKind::imaging ? kAnyImagingCategory : kAnyMusicCategory);
    // Selected before the write, so the redraw that the write sets off already shows the new row
    // and marker as selected.
    m_selectedSlotID = slot.id;
    setPreviewResult(std::nullopt);
    writeSettings([&](PlayoutAutomationSettings& changed) { changed.clockSlots.append(slot); });
    refreshSelection();
}

// The rows are shown in clock order in any case, so this changes the stored order. Slots that
// compare equal keep their places. A changed order counts as a change of slots and therefore drops
// the preview.
void PlayoutAutomationEditorSheet::sortSlots()
{
    writeSettings([](PlayoutAutomationSettings& changed) {
        std::stable_sort(changed.clockSlots.begin(), changed.clockSlots.end(), AutomationClockSlot::clockOrder);
    });
}

void PlayoutAutomationEditorSheet::clearSlots()
{
    writeSettings([](PlayoutAutomationSettings& changed) { changed.clockSlots.clear(); });
}

// Replaces the stored slot that has the same id. If no slot has it, because it was deleted in the
// meantime, the edit is lost and not added as a new slot.
void PlayoutAutomationEditorSheet::writeSlot(const AutomationClockSlot& slot)
{
    writeSettings([&](PlayoutAutomationSettings& changed) {
        for (AutomationClockSlot& stored : changed.clockSlots) {
            if (stored.id == slot.id) {
                stored = slot;
                return;
            }
        }
    });
}

// The id may be a reference into the row that asked for the deletion. It is read again after the
// write, which works because refreshSlotRows does not delete that row until control is back in the
// event loop.
void PlayoutAutomationEditorSheet::deleteSlot(const QUuid& id)
{
    writeSettings([&](PlayoutAutomationSettings& changed) {
        changed.clockSlots.removeIf([&](const AutomationClockSlot& slot) { return slot.id == id; });
    });
    if (m_selectedSlotID == id) {
        m_selectedSlotID.reset();
        refreshSelection();
    }
}

void PlayoutAutomationEditorSheet::selectSlot(const QUuid& id)
{
    m_selectedSlotID = id;
    refreshSelection();
}

QString PlayoutAutomationEditorSheet::enabledSymbolName() const
{
    return settings().enabled ? QStringLiteral("antenna.radiowaves.left.and.right.circle.fill")
                              : QStringLiteral("antenna.radiowaves.left.and.right.circle");
}

// Reads the layout and not m_rows, because a hash has no order and callers get the rows from top
// to bottom.
QList<AutomationSlotEditorRow*> PlayoutAutomationEditorSheet::slotRows() const
{
    QList<AutomationSlotEditorRow*> rows;
    for (int i = 0; i < m_rowsColumn->count(); ++i) {
        if (auto* row = qobject_cast<AutomationSlotEditorRow*>(m_rowsColumn->itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

QWidget* PlayoutAutomationEditorSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    m_symbol = new QLabel(header);
    m_symbol->setFixedSize(34, 34);
    row->addWidget(m_symbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(TypeScale::label(QStringLiteral("Automation"), TextStyle{20, QFont::Bold}, namedColor(NamedColor::primaryLabel), header));
    m_statusLabel = TypeScale::label(QString(), TextStyle{11, QFont::Normal}, namedColor(NamedColor::secondaryLabel), header);
    titles->addWidget(m_statusLabel);
    row->addLayout(titles);
    row->addStretch(1);
    m_switch = new SwitchToggle(header);
    m_switch->setCheckable(true);
    m_switch->setAccessibleName(QStringLiteral("Automation"));
    // clicked stands for an action of the operator and is not sent by setChecked, which
    // refreshHeader uses to show the stored state.
    connect(m_switch, &SwitchToggle::clicked, this, [this](bool on) { setAutomationEnabled(on); });
    row->addWidget(m_switch);
    m_switchLabel = TypeScale::label(QString(), TextStyle{13, QFont::Normal}, namedColor(NamedColor::primaryLabel), header);
    row->addWidget(m_switchLabel);
    auto* close = actionButton(QStringLiteral("Close"), QString(), namedColor(NamedColor::primaryLabel), false, header);
    // The button is made without a symbol name, so its icon is set to an empty one.
    close->setIcon(QIcon());
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    return header;
}

QWidget* PlayoutAutomationEditorSheet::makeClockColumn()
{
    auto* pane = new QWidget(this);
    pane->setFixedWidth(kClockColumnWidth);
    // A plain child widget does not paint its palette's window colour unless this is set.
    pane->setAutoFillBackground(true);
    QPalette colours = pane->palette();
    colours.setColor(QPalette::Window, namedColor(NamedColor::controlBackground, 0.34));
    pane->setPalette(colours);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->addWidget(TypeScale::label(QStringLiteral("Clocks"), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), pane));
    heading->addStretch(1);
    m_addClock = symbolButton(QStringLiteral("plus"), QStringLiteral("Add clock"), pane);
    connect(m_addClock, &QToolButton::clicked, this, &PlayoutAutomationEditorSheet::addNewClock);
    heading->addWidget(m_addClock);
    m_duplicateClock = symbolButton(QStringLiteral("plus.square.on.square"), QStringLiteral("Duplicate clock"), pane);
    connect(m_duplicateClock, &QToolButton::clicked, this, &PlayoutAutomationEditorSheet::duplicateCurrentClock);
    heading->addWidget(m_duplicateClock);
    column->addLayout(heading);

    m_clockList = new QListWidget(pane);
    // A view does not take ownership of its delegate, so the list is given as the delegate's
    // parent.
    m_clockList->setItemDelegate(new TwoLineRowDelegate(46, QFont::DemiBold, m_clockList));
    m_clockList->setFrameShape(QFrame::NoFrame);
    m_clockList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_clockList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    connect(m_clockList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item) {
            return;
        }
        // The id is copied out before the clock is activated, because activation rebuilds the list
        // and deletes this item. Choosing the clock that is already active does nothing.
        const QUuid id = item->data(kClockIdRole).toUuid();
        if (id != m_clockLibrary.activeClockID) {
            activateClock(id, true);
        }
    });
    column->addWidget(m_clockList, 1);

    auto* bottom = new QHBoxLayout;
    m_deleteClock = actionButton(QStringLiteral("Delete"), QStringLiteral("trash"), namedColor(NamedColor::red), false, pane);
    connect(m_deleteClock, &QPushButton::clicked, this, &PlayoutAutomationEditorSheet::deleteCurrentClock);
    bottom->addWidget(m_deleteClock);
    bottom->addStretch(1);
    column->addLayout(bottom);
    return pane;
}

QWidget* PlayoutAutomationEditorSheet::makeSlotPane()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("clockCard"));
    // The selector names this one frame. QLabel is a QFrame too, so a bare QFrame rule would also
    // give the labels inside the card a background.
    card->setStyleSheet(QStringLiteral("QFrame#clockCard { background: %1; border-radius: 8px; }")
                            .arg(styleSheetColor(namedColor(NamedColor::controlBackground, 0.72))));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(10);
    cardColumn->addWidget(TypeScale::label(QStringLiteral("Clock"), TextStyle{11, QFont::Bold}, namedColor(NamedColor::secondaryLabel), card));
    m_nameField = new QLineEdit(card);
    m_nameField->setPlaceholderText(QStringLiteral("Clock name"));
    QFont nameFont = m_nameField->font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    m_nameField->setFont(nameFont);
    // textEdited is sent for typing and not for setText, so refreshSlotPane can fill the field
    // without causing a write. Each keystroke is stored.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& name) {
        writeSettings([&](PlayoutAutomationSettings& changed) { changed.clockName = name; });
    });
    cardColumn->addWidget(m_nameField);
    m_timeline = new AutomationClockTimeline(card);
    connect(m_timeline, &AutomationClockTimeline::slotSelected, this, &PlayoutAutomationEditorSheet::selectSlot);
    connect(m_timeline, &AutomationClockTimeline::slotMinuteChanged, this, [this](const QUuid& id, int minute) {
        // The loop works on copies, and it has to end after the write, because writeSlot replaces
        // the list it is walking through.
        for (AutomationClockSlot slot : settings().clockSlots) {
            if (slot.id == id) {
                slot.minute = minute;
                writeSlot(slot);
                return;
            }
        }
    });
    cardColumn->addWidget(m_timeline);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto* addMusic = actionButton(QStringLiteral("Add Music"), QStringLiteral("music.note"), namedColor(NamedColor::primaryLabel), true, card);
    connect(addMusic, &QPushButton::clicked, this, [this] { addSlot(AutomationSlotKind::music); });
    auto* addImaging = actionButton(QStringLiteral("Add Imaging"), QStringLiteral("waveform"), namedColor(NamedColor::primaryLabel), false, card);
    connect(addImaging, &QPushButton::clicked, this, [this] { addSlot(AutomationSlotKind::imaging); });
    auto* sort = actionButton(QStringLiteral("Sort"), QStringLiteral("arrow.up.arrow.down"), namedColor(NamedColor::primaryLabel), false, card);
    connect(sort, &QPushButton::clicked, this, &PlayoutAutomationEditorSheet::sortSlots);
    m_clear = actionButton(QStringLiteral("Clear"), QStringLiteral("trash"), namedColor(NamedColor::red), false, card);
    connect(m_clear, &QPushButton::clicked, this, &PlayoutAutomationEditorSheet::clearSlots);
    actions->addWidget(addMusic);
    actions->addWidget(addImaging);
    actions->addStretch(1);
    actions->addWidget(sort);
    actions->addWidget(m_clear);
    cardColumn->addLayout(actions);
    column->addWidget(card);

    // This view and the box of rows below take turns; refreshSlotPane shows one of them and hides
    // the other.
    m_emptySlots = new KestovaneContentUnavailableView(QStringLiteral("No Slots"), QStringLiteral("clock.badge.questionmark"),
        QStringLiteral("Add music and imaging positions for this clock."), content);
    m_emptySlots->setMinimumHeight(220);
    column->addWidget(m_emptySlots);
    m_rowsBox = new QWidget(content);
    m_rowsColumn = new QVBoxLayout(m_rowsBox);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(10);
    column->addWidget(m_rowsBox);
    column->addStretch(1);

    auto* scroller = verticalScroller(content, this);
    scroller->setMinimumWidth(kSlotPaneMinimumWidth);
    return scroller;
}

QWidget* PlayoutAutomationEditorSheet::makeSettingsPane()
{
    auto* content = new QWidget;
    m_settingsColumn = new QVBoxLayout(content);
    m_settingsColumn->setContentsMargins(14, 14, 14, 14);
    m_settingsColumn->setSpacing(14);
    m_cards = new AutomationSettingsCards(m_automation, m_library, m_imaging, content);
    // The run controls go inside one of the cards, so the cards have to exist first. The refresh
    // that follows gives the new buttons their first state.
    m_cards->runCardTail()->addWidget(makeRunControls());
    refreshRunControls();
    m_settingsColumn->addWidget(m_cards);
    m_settingsColumn->addStretch(1);
    auto* scroller = verticalScroller(content, this);
    scroller->setFixedWidth(kSettingsPaneWidth);
    return scroller;
}

// The switch shows the stored setting and not the last click. It is locked while a run is busy,
// which keeps a second click from starting another.
void PlayoutAutomationEditorSheet::refreshHeader()
{
    const bool enabled = settings().enabled;
    m_symbol->setPixmap(SymbolIcons::pixmap(enabledSymbolName(), QSize(30, 30),
        namedColor(enabled ? NamedColor::green : NamedColor::secondaryLabel), devicePixelRatioF()));
    m_statusLabel->setText(m_status);
    {
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(enabled);
    }
    m_switch->setEnabled(!m_isGeneratingShow);
    m_switchLabel->setText(enabled ? QStringLiteral("On") : QStringLiteral("Off"));
}

// Clearing the list and choosing the current item would both send currentItemChanged, and its
// handler would activate a clock. The blocker makes a redraw free of such effects.
void PlayoutAutomationEditorSheet::refreshClockList()
{
    const QSignalBlocker quiet(m_clockList);
    m_clockList->clear();
    for (const AutomationSavedClock& clock : std::as_const(m_clockLibrary.clocks)) {
        auto* item = new QListWidgetItem(clock.name, m_clockList);
        item->setData(kClockIdRole, clock.id);
        item->setData(TwoLineRowDelegate::kSubtitleRole, clock.summary());
        // Tool tips show text that looks like markup as rich text, so the name is converted to be
        // shown as typed.
        item->setToolTip(Qt::convertFromPlainText(clock.name));
        if (clock.id == m_clockLibrary.activeClockID) {
            m_clockList->setCurrentItem(item);
        }
    }
    m_duplicateClock->setEnabled(m_clockLibrary.activeClockID.has_value());
    m_deleteClock->setEnabled(m_clockLibrary.activeClockID.has_value());
}

void PlayoutAutomationEditorSheet::refreshSlotPane()
{
    // setText moves the cursor to the end. Without the comparison, a name edited in the middle
    // would lose its cursor position at every keystroke, since each one is written and leads back
    // here.
    if (m_nameField->text() != settings().clockName) {
        m_nameField->setText(settings().clockName);
    }
    m_timeline->setSlots(settings().clockSlots);
    m_clear->setEnabled(!settings().clockSlots.isEmpty());
    m_emptySlots->setVisible(settings().clockSlots.isEmpty());
    m_rowsBox->setVisible(!settings().clockSlots.isEmpty());
    refreshSlotRows();
    refreshSelection();
}

// Brings the rows in line with the slots while reusing the row of a slot that is still there. A
// row whose spin box is in use thus keeps its focus, and the row that sent the edit survives it.
void PlayoutAutomationEditorSheet::refreshSlotRows()
{
    QList<AutomationClockSlot> shown = settings().clockSlots;
    std::stable_sort(shown.begin(), shown.end(), AutomationClockSlot::clockOrder);
    QHash<QUuid, AutomationSlotEditorRow*> kept;
    for (const AutomationClockSlot& slot : std::as_const(shown)) {
        // take removes the row from m_rows, so what is left there after the loop belongs to slots
        // that no longer exist.
        AutomationSlotEditorRow* row = m_rows.take(slot.id);
        if (row) {
            row->setSlot(slot);
        } else {
            row = new AutomationSlotEditorRow(slot, m_rowsBox);
            row->setCategoryOptions(m_musicOptions, m_imagingOptions);
            connect(row, &AutomationSlotEditorRow::slotEdited, this, &PlayoutAutomationEditorSheet::writeSlot);
            connect(row, &AutomationSlotEditorRow::deleteRequested, this, &PlayoutAutomationEditorSheet::deleteSlot);
            connect(row, &AutomationSlotEditorRow::selectRequested, this, &PlayoutAutomationEditorSheet::selectSlot);
        }
        kept.insert(slot.id, row);
    }
    for (AutomationSlotEditorRow* gone : std::as_const(m_rows)) {
        // The row may be the sender of the signal being handled, so it is deleted later. Until
        // then it is hidden and out of the layout, where it would otherwise shift the positions
        // compared below and still be found by slotRows.
        gone->deleteLater();
        gone->hide();
        m_rowsColumn->removeWidget(gone);
    }
    m_rows = kept;
    for (int i = 0; i < shown.size(); ++i) {
        AutomationSlotEditorRow* row = m_rows.value(shown[i].id);
        // A row is moved only if it stands in the wrong place. Working from the top, the rows
        // before position i are already right, so one insertion settles each place.
        if (m_rowsColumn->indexOf(row) != i) {
            m_rowsColumn->removeWidget(row);
            m_rowsColumn->insertWidget(i, row);
        }
        row->show();
    }
}

// Gives the timeline and the rows the same selection. With nothing selected the empty optional
// equals no id, so every row is shown as unselected.
void PlayoutAutomationEditorSheet::refreshSelection()
{
    m_timeline->setSelectedSlotID(m_selectedSlotID);
    for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row) {
        row.value()->setSelected(m_selectedSlotID == row.key());
    }
}

} // namespace kestovane
