/*
 * Builds the log panel and connects its header, list, keys and drops to the playout engine. User
 * actions change the engine or the selection, and the engine's signals come back to refresh the
 * view: row signals through refreshContent, which also drops the cached backtiming text, and
 * playback signals through refreshHeader, which reuses it. Automation state arrives by way of
 * followAutomation and ends in the same header refresh. Editor windows and managers are plugged in
 * later through setters, so the code checks for them before use.
 */
#include "playout/views/PlayoutLogView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/AlertService.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/TintedButton.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"
#include "playout/engine/Decks.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/views/PlayoutLogDropHandler.h"
#include "playout/views/PlayoutLogEmptyView.h"
#include "playout/views/PlayoutLogHeaderPresentation.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogKeyInterceptor.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogRowMenu.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogSegueSegments.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/SavedSegueSaveSheet.h"
#include "shows/AutomationController.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

namespace {

// A plain child widget does not fill its own background by default, so setting the palette colour
// alone would show nothing without autoFillBackground.
void paintBackground(QWidget* widget, const QColor& color)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, color);
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
}

} // namespace

PlayoutLogView::PlayoutLogView(PlayoutEngine& engine, SavedSegueStore& savedSegueStore, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_savedSegueStore(savedSegueStore)
    , m_selection(new PlayoutLogSelection(engine, this))
    , m_automationController(new AutomationController(engine, this))
    , m_beep([] { QApplication::beep(); })
{
    setMinimumWidth(340);
    paintBackground(this, namedColor(NamedColor::appBackground));

    auto* headerWrapper = new QWidget(this);
    paintBackground(headerWrapper, namedColor(NamedColor::panelBackground));
    auto* wrapperLayout = new QVBoxLayout(headerWrapper);
    wrapperLayout->setContentsMargins(14, 12, 14, 12);
    m_header = new PlayoutLogHeaderView(headerWrapper);
    wrapperLayout->addWidget(m_header);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    paintBackground(divider, namedColor(NamedColor::white, 0.1));

    m_content = new QStackedWidget(this);
    m_emptyView = new PlayoutLogEmptyView(m_content);
    m_list = new PlayoutLogListView(engine, *m_selection, m_content);
    m_content->addWidget(m_emptyView);
    m_content->addWidget(m_list);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerWrapper);
    column->addWidget(divider);
    column->addWidget(m_content, 1);

    // The button stays off until setAutomationEditor supplies a callback, since refreshHeader
    // derives its enabled state from that. The handler reads the member at the moment of the
    // press, so the callback may be set or replaced after this connection is made.
    m_header->automationButton()->setDisabled(true);
    connect(m_header, &PlayoutLogHeaderView::automationPressed, this, [this] {
        if (m_openAutomationEditor) {
            m_openAutomationEditor();
        }
    });
    m_header->showsButton()->setDisabled(true);
    connect(m_header, &PlayoutLogHeaderView::showsPressed, this, [this] {
        if (m_openShowManager) {
            m_openShowManager();
        }
    });

    m_drops = new PlayoutLogDropHandler(engine, *this);
    m_list->onDrop = [this](QList<QByteArray> dropped, int gap) {
        m_drops->insertDroppedProviders(std::move(dropped), gap);
    };
    // The empty view has no rows to drop between, so whatever lands on it goes in at gap 0.
    m_emptyView->onDrop = [this](QList<QByteArray> dropped) { m_drops->insertDroppedProviders(std::move(dropped), 0); };

    m_segueEditing = new PlayoutLogSegueEditing(engine, this);
    m_list->onEditSegue = [this](int trackBIndex, const std::optional<PlayoutItem>& overlay, const PlayoutItem& trackA) {
        m_segueEditing->openSegueEditor(trackBIndex, overlay, trackA);
    };
    m_list->onEditOverlay = [this](const QUuid& id) { m_segueEditing->openOverlayEditor(id); };
    m_list->onContextMenu = [this](int row, const QPoint& globalPosition) {
        // popup returns at once, so a unique_ptr held here would destroy the menu while it is
        // still opening. Ownership is released and the menu deletes itself when it closes.
        QMenu* menu = rowContextMenu(row).release();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPosition);
    };

    m_keys = new PlayoutLogKeyInterceptor(*this);
    m_keys->onUpArrow = [this] { selectAdjacentItem(-1); };
    m_keys->onDownArrow = [this] { selectAdjacentItem(1); };
    m_keys->onCommandUpArrow = [this] { moveSelectedItem(-1); };
    m_keys->onCommandDownArrow = [this] { moveSelectedItem(1); };
    m_keys->onCommandDelete = [this] { removeSelectedItem(); };
    m_keys->onSetSeguePoint = [this] { setLiveSeguePoint(); };

    connect(m_header, &PlayoutLogHeaderView::playStopPressed, this, &PlayoutLogView::playOrStop);
    connect(m_header, &PlayoutLogHeaderView::nextPressed, &engine, &PlayoutEngine::skipToNext);
    connect(m_header, &PlayoutLogHeaderView::setSeguePressed, this, &PlayoutLogView::setLiveSeguePoint);
    connect(m_header, &PlayoutLogHeaderView::clearPressed, this, &PlayoutLogView::requestClearLog);
    connect(m_header, &PlayoutLogHeaderView::voiceTracksPressed, this, &PlayoutLogView::requestVoiceTracksLibrary);
    connect(m_header, &PlayoutLogHeaderView::automationSwitchToggled, this, &PlayoutLogView::setAutomationEnabled);
    connect(m_automationController, &AutomationController::settingsChanged, this, &PlayoutLogView::followAutomation);
    connect(m_automationController, &AutomationController::progressChanged, this, &PlayoutLogView::followAutomation);

    // Insertions and removals take the deferred path because schedule times follow them; the other
    // row signals below refresh straight away.
    for (auto signal : {&PlayoutEngine::rowsInserted, &PlayoutEngine::rowsRemoved}) {
        connect(&engine, signal, this, &PlayoutLogView::refreshContentAfterEdit);
    }
    connect(&engine, &PlayoutEngine::rowsChanged, this, [this] { refreshContent(); });
    connect(&engine, &PlayoutEngine::rowsMoved, this, [this] { refreshContent(); });
    connect(&engine, &PlayoutEngine::rowsReset, this, [this] { refreshContent(); });
    for (auto signal : {&PlayoutEngine::isPlayingChanged, &PlayoutEngine::awaitingManualAdvanceAtStopPointChanged,
             &PlayoutEngine::currentPlaybackTimeChanged, &PlayoutEngine::currentPlaybackDurationChanged,
             &PlayoutEngine::isSegueScanRunningChanged, &PlayoutEngine::segueScanProgressTextChanged,
             &PlayoutEngine::playbackScheduleAnchorDateChanged, &PlayoutEngine::deckAActiveItemIDChanged,
             &PlayoutEngine::deckBActiveItemIDChanged}) {
        connect(&engine, signal, this, &PlayoutLogView::refreshHeader);
    }
    // The index can change while the same item stays current, for example when rows above it come
    // or go. Automation is therefore started only when the item's id differs from the last one
    // seen.
    connect(&engine, &PlayoutEngine::currentIndexChanged, this, [this] {
        refreshHeader();
        const std::optional<PlayoutItem> current = m_engine.currentItem();
        const std::optional<QUuid> id = current ? std::optional<QUuid>(current->id) : std::nullopt;
        if (id != m_lastCurrentItemID) {
            m_lastCurrentItemID = id;
            startAutomationIfNeeded();
        }
    });
    // Recording the current item now keeps a later index change for that same item from counting
    // as a new one.
    if (const std::optional<PlayoutItem> current = engine.currentItem()) {
        m_lastCurrentItemID = current->id;
    }
    // Both calls end in refreshHeader, which needs the header, the list's stack and the automation
    // controller, so they come after everything is built.
    followAutomation();
    refreshContent();
}

PlayoutLogView::~PlayoutLogView()
{
    // The shared clock holds a callback that captures this view, so a pending one is cancelled
    // before the view goes away.
    Clock::shared().cancel(m_setSegueClosing);
}

bool PlayoutLogView::showsEmptyState() const
{
    return m_content->currentWidget() == m_emptyView;
}

const QList<SavedSegueRecord>& PlayoutLogView::savedSegues() const
{
    return m_savedSegueStore.segues();
}

void PlayoutLogView::setAutomationState(const PlayoutAutomationState& state)
{
    m_automation = state;
    refreshHeader();
}

void PlayoutLogView::showRowsOrEmptyState()
{
    // The cast gives both branches of the conditional one pointer type, as the two views are
    // different classes.
    m_content->setCurrentWidget(m_engine.items().isEmpty() ? static_cast<QWidget*>(m_emptyView) : m_list);
}

void PlayoutLogView::refreshContent()
{
    showRowsOrEmptyState();
    // The backtiming follows the rows' scheduled times, which change only with the rows.
    m_backtiming.reset();
    // Clearing the flag also disarms a refresh queued by refreshContentAfterEdit, because the full
    // refresh has now been done.
    m_backtimingAwaitsPass = false;
    refreshHeader();
}

// An insertion or removal is followed at once by the schedule pass, which announces the times it
// changed along with the projected end it found on the way; reading the backtiming here would walk
// a long log once more for a text the pass is about to replace.
void PlayoutLogView::refreshContentAfterEdit()
{
    showRowsOrEmptyState();
    // With no cached text there is nothing to show in the meantime, so the backtiming has to be
    // read now.
    if (!m_backtiming) {
        refreshContent();
        return;
    }
    // The flag lets a burst of edits queue a single refresh: ten insertions in a row post one
    // call.
    if (!m_backtimingAwaitsPass) {
        m_backtimingAwaitsPass = true;
        // The queued call is the fallback for an edit after which no other row signal arrives. It
        // runs once control is back in the event loop; if refreshContent has run by then, the flag
        // is down and the call does nothing.
        QMetaObject::invokeMethod(this, [this] {
            if (m_backtimingAwaitsPass) {
                refreshContent();
            }
        }, Qt::QueuedConnection);
    }
    // Until the full refresh, the header keeps the old backtiming text while its other values are
    // brought up to date.
    refreshHeader();
}

void PlayoutLogView::refreshHeader()
{
    // This method runs on every playback time change, so the text is computed once and kept until
    // refreshContent drops it.
    if (!m_backtiming) {
        m_backtiming = m_engine.schedule().backtimingStatusText();
    }
    PlayoutLogHeaderPresentation header = presentHeader(m_engine, m_automation, *m_backtiming);
    // Enabled once here rather than after presenting, so a refresh never turns them on and off
    // again (each turn repaints the row of buttons).
    header.automation.enabled = bool(m_openAutomationEditor);
    header.shows.enabled = bool(m_openShowManager);
    m_header->present(header);
    // Each refresh plans the closing anew, because the time left may have changed through a stop,
    // a skip or a new item.
    scheduleSetSegueClosing();
}

void PlayoutLogView::scheduleSetSegueClosing()
{
    // The engine's clock ticks every 0.1 s; Set Segue must close as the row comes within 0.05 s of
    // its end, so the header looks again at that moment.
    Clock::shared().cancel(m_setSegueClosing);
    m_setSegueClosing = kNoTimer;
    const std::optional<double> left = m_engine.decks().secondsBeforeActiveItemEnd();
    // At 0.05 s or less no timer is set, which also ends the chain: the refresh made by the timer
    // itself finds too little time left to plan another.
    if (left && *left > 0.05 && m_engine.isPlaying()) {
        // With 3 s left the timer runs after 2.951 s, when about 0.049 s remain. The extra 0.001 s
        // puts the refresh just past the limit instead of exactly on it.
        m_setSegueClosing = Clock::shared().after(*left - 0.05 + 0.001, [this] {
            m_setSegueClosing = kNoTimer;
            refreshHeader();
        }, this);
    }
}

void PlayoutLogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Handling it would collapse the user's multi-selection onto the primary item.
    if (event->spontaneous()) {
        return;
    }
    m_savedSegueStore.reload();
    // The selection is settled before the content is refreshed, so a panel shown for the first
    // time already has a primary item if the log has any.
    m_selection->selectOnAppear();
    refreshContent();
}

void PlayoutLogView::postActivation()
{
    NotificationCenter::defaultCenter().post(NotificationName::playoutLogDidBecomeActive, window());
}

void PlayoutLogView::playOrStop()
{
    if (m_engine.isPlaying()) {
        m_engine.stop();
    } else {
        m_engine.play();
    }
}

void PlayoutLogView::requestVoiceTracksLibrary()
{
    NotificationCenter::defaultCenter().post(NotificationName::voiceTracksLibraryRequested, window());
}

void PlayoutLogView::startAutomationIfNeeded()
{
    m_automationController->startAutomationIfNeeded();
}

void PlayoutLogView::setAutomationEnabled(bool enabled)
{
    m_automationController->setAutomationEnabled(enabled);
}

// Reads the whole state from the controller each time, so the settings and progress signals can
// share this slot and no partial update is possible.
void PlayoutLogView::followAutomation()
{
    PlayoutAutomationState state;
    state.enabled = m_automationController->settings().enabled;
    state.isBuilding = m_automationController->isBuilding();
    state.progressText = m_automationController->progressText();
    state.progressValue = m_automationController->progressValue();
    setAutomationState(state);
}

void PlayoutLogView::requestClearLog()
{
    // With automation off nothing would refill the log, so it is cleared without a question.
    if (!m_automationController->settings().enabled) {
        m_engine.clearLog();
        return;
    }
    AlertRequest request;
    request.title = QStringLiteral("Turn off automation too?");
    request.text = QStringLiteral(
        "Automation is currently on. If it stays on, Kestovane will start filling the log again after it is cleared.");
    request.buttons = {QStringLiteral("Clear and Turn Off"), QStringLiteral("Clear Only"), QStringLiteral("Cancel")};
    request.style = AlertStyle::warning;
    // The answer may come after the view has been destroyed, so the callback holds a guarded
    // pointer and gives up when it is null.
    QPointer<PlayoutLogView> self(this);
    AlertService::shared().present(request, window(), [self](int button) {
        if (!self) {
            return;
        }
        // The number is the position in the button list above, so reordering the buttons means
        // changing these tests too. Any answer other than 0 or 1, Cancel included, leaves the log
        // and automation as they are.
        if (button == 0) {
            self->clearLogTurningAutomationOff();
        } else if (button == 1) {
            self->m_engine.clearLog();
            self->startAutomationIfNeeded();
        }
    });
}

void PlayoutLogView::clearLogTurningAutomationOff()
{
    // Automation goes off before the log is cleared: if clearing changes the current item,
    // startAutomationIfNeeded is called and must find it already off.
    m_automationController->setAutomationEnabled(false);
    m_engine.clearLog();
}

// The row is looked up from the id on each call because rows shift. No primary item, or one that
// is no longer in the log, gives no row.
std::optional<int> PlayoutLogView::selectedRow() const
{
    const std::optional<QUuid> selected = m_selection->selectedItemID();
    return selected ? m_engine.indexOfItem(*selected) : std::nullopt;
}

void PlayoutLogView::selectAdjacentItem(int offset)
{
    const int count = int(m_engine.items().size());
    if (count == 0) {
        return;
    }
    postActivation();
    const std::optional<int> row = selectedRow();
    // Without a selected row, up starts at the last item and down at the first. Otherwise the
    // target is held inside the log, so up on row 0 selects row 0 again.
    const int target = row ? std::clamp(*row + offset, 0, count - 1) : (offset < 0 ? count - 1 : 0);
    m_selection->selectItem(m_engine.items().at(target).id, false, false);
}

void PlayoutLogView::moveSelectedItem(int offset)
{
    const std::optional<int> row = selectedRow();
    if (!row) {
        return;
    }
    postActivation();
    const int target = std::clamp(*row + offset, 0, int(m_engine.items().size()) - 1);
    // At either end the clamped target equals the row, and the engine is not asked to move
    // anything.
    if (target == *row) {
        return;
    }
    const QUuid id = m_engine.items().at(*row).id;
    // moveItem places the item before the item at its target, so a move down aims one further.
    m_engine.moveItem(id, target > *row ? target + 1 : target);
    // In a log of five, moving row 2 down has target 3 and passes 4, so the item lands before the
    // old row 4 and ends at row 3. Moving it up passes 1. Any multi-selection then shrinks to the
    // moved item.
    m_selection->selectOnly(id);
}

void PlayoutLogView::removeSelectedItem()
{
    const std::optional<int> row = selectedRow();
    if (!row) {
        return;
    }
    postActivation();
    const QList<PlayoutItem>& items = m_engine.items();
    // The neighbour's id is taken before the removal, since indexes shift and the list is a
    // reference into the engine. Of five rows, removing row 2 selects the old row 3, removing row
    // 4 selects row 3, and removing a lone row selects nothing.
    std::optional<QUuid> next;
    if (*row + 1 < items.size()) {
        next = items.at(*row + 1).id;
    } else if (*row > 0) {
        next = items.at(*row - 1).id;
    }
    m_engine.removeItems({*row});
    // The selection follows removals by itself and may already have jumped to the item on air.
    // Setting the neighbour overrides that, and the sync then drops every other highlight.
    m_selection->setSelectedItemID(next);
    m_selection->syncSelectionToPrimary();
}

void PlayoutLogView::setSegueEditorWindow(OpenSegueEditorWindow open)
{
    m_segueEditing->openSegueEditorWindow = std::move(open);
    // The list is told at once whether segue editing is possible; the context menu needs no such
    // call because it asks canOpenEditor each time it is built.
    m_list->setSegueEditingEnabled(m_segueEditing->canOpenEditor());
}

void PlayoutLogView::setShowManager(OpenShowManager open)
{
    m_openShowManager = std::move(open);
    refreshHeader();
}

void PlayoutLogView::setAutomationEditor(OpenAutomationEditor open)
{
    m_openAutomationEditor = std::move(open);
    refreshHeader();
}

std::unique_ptr<QMenu> PlayoutLogView::rowContextMenu(int row)
{
    PlayoutLogRowMenuActions actions;
    // Without an editor window the overlay action is left empty, while saving a segue is offered
    // in either case.
    if (m_segueEditing->canOpenEditor()) {
        actions.editOverlay = [this](const QUuid& id) { m_segueEditing->openOverlayEditor(id); };
    }
    actions.saveSegue = [this](const QUuid& id) { presentSaveSegueSheet(id); };
    return makeRowContextMenu(m_engine, m_selection->selectedItemIDs(), row, actions, this);
}

void PlayoutLogView::presentSaveSegueSheet(const QUuid& itemID)
{
    // The menu passes an id and not a row because the log may change while the menu is open; an
    // item that has left gives no draft and no sheet.
    const std::optional<int> row = m_engine.indexOfItem(itemID);
    std::optional<SavedSegueSaveDraft> draft
        = row ? makeSaveSegueDraft(m_engine, m_selection->selectedItemIDs(), *row) : std::nullopt;
    if (!draft) {
        return;
    }
    // An earlier sheet is closed while m_saveSegueSheet still points to it, so its finished
    // handler clears the old draft before the new one is stored.
    if (m_saveSegueSheet) {
        m_saveSegueSheet->close();
    }
    // The draft is copied into the member first, because the sheet takes the local one by move.
    m_savedSegueSaveDraft = draft;
    // The sheet's parent is the window and not this view, so it can outlive the view; the save
    // callback checks for that.
    QPointer<PlayoutLogView> self(this);
    auto* sheet = new SavedSegueSaveSheet(std::move(*draft),
        [self](const QString& name, const QList<ShowSnapshotItem>& chosen) {
            if (self) {
                self->m_savedSegueStore.saveSegue(name, chosen);
            }
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet that finishes after another has taken its place must not wipe the newer sheet's
        // draft.
        if (m_saveSegueSheet == sheet) {
            m_savedSegueSaveDraft.reset();
        }
    });
    m_saveSegueSheet = sheet;
    // open shows the sheet as window-modal and returns immediately; the outcome arrives through
    // the save callback and the finished signal.
    sheet->open();
}

SavedSegueSaveSheet* PlayoutLogView::saveSegueSheet() const
{
    return m_saveSegueSheet.data();
}

void PlayoutLogView::setLiveSeguePoint()
{
    const std::optional<PlayoutEngine::LiveSeguePointResult> result = m_engine.markLiveSeguePoint();
    // When the engine has no point to mark, the user hears a beep and nothing is written back.
    if (!result) {
        m_beep();
        return;
    }
    if (m_writeBack) {
        m_writeBack(*result);
    }
}

} // namespace kestovane
