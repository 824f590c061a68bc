#pragma once

#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueRecord.h"
#include "playout/views/PlayoutAutomationState.h"
#include "playout/views/SavedSegueSaveDraft.h"
#include "playout/SegueEditorRequest.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QStackedWidget;

namespace kestovane {

class AutomationController;
class PlayoutEngine;
class PlayoutLogDropHandler;
class PlayoutLogEmptyView;
class PlayoutLogHeaderView;
class PlayoutLogKeyInterceptor;
class PlayoutLogListView;
class PlayoutLogSegueEditing;
class PlayoutLogSelection;
class SavedSegueSaveSheet;
class SavedSegueStore;

// The playout log panel of the main window: the header with the transport and status lines, then
// the log list, or the empty-log view while the log is empty. It owns the view state its pieces
// share (the selection, the automation state) and the keyboard actions on the log; the log itself
// lives in the engine and the saved segues in the application's one SavedSegueStore.
//
// Each time the panel is shown (not when its window is merely restored) it reloads the saved
// segues and collapses the selection onto the primary item, choosing the item on air, else the
// first item, when there is none.
//
// Clock automation runs from here: the panel owns the AutomationController, whose switch is the
// header's, whose passes show in the header's progress line, and which it asks for a pass at every
// new on-air item and after "Clear Only". The Automation button opens the application's automation
// editor through a hook.
//
// Main thread only.
class PlayoutLogView final : public QWidget {
    Q_OBJECT
public:
    PlayoutLogView(PlayoutEngine& engine, SavedSegueStore& savedSegueStore, QWidget* parent = nullptr);
    ~PlayoutLogView() override;

    PlayoutLogSelection& selection() const { return *m_selection; }
    PlayoutLogHeaderView& header() const { return *m_header; }
    PlayoutLogListView& list() const { return *m_list; }
    PlayoutLogEmptyView& emptyView() const { return *m_emptyView; }
    PlayoutLogKeyInterceptor& keys() const { return *m_keys; }
    PlayoutLogDropHandler& drops() const { return *m_drops; }
    PlayoutLogSegueEditing& segueEditing() const { return *m_segueEditing; }

    // The segue editor window the chip, the overlay button and "Edit Overlay" open. Until one is
    // set those controls are disabled.
    void setSegueEditorWindow(OpenSegueEditorWindow open);
    // Opens a new show manager each time the Shows button is pressed; the application sets it.
    // Until one is set the button is disabled.
    using OpenShowManager = std::function<void()>;
    void setShowManager(OpenShowManager open);
    // Opens the automation editor each time the Automation button is pressed; the application sets
    // it. Until one is set the button is disabled.
    using OpenAutomationEditor = std::function<void()>;
    void setAutomationEditor(OpenAutomationEditor open);

    // The context menu of the row at `row`, as it stands now.
    std::unique_ptr<QMenu> rowContextMenu(int row);
    // Opens the save-segue sheet for the item's row: the selection when it holds the row and
    // another item, else the segment around the row. Nothing when the item has left the log.
    void presentSaveSegueSheet(const QUuid& itemID);
    // The draft of the save-segue sheet while it is open.
    const std::optional<SavedSegueSaveDraft>& savedSegueSaveDraft() const { return m_savedSegueSaveDraft; }
    SavedSegueSaveSheet* saveSegueSheet() const;
    // True while the empty-log view stands in place of the list.
    bool showsEmptyState() const;

    SavedSegueStore& savedSegueStore() const { return m_savedSegueStore; }
    // The saved segues, newest first.
    const QList<SavedSegueRecord>& savedSegues() const;

    AutomationController& automation() const { return *m_automationController; }
    const PlayoutAutomationState& automationState() const { return m_automation; }
    // Replaces the automation state the header shows; the header follows.
    void setAutomationState(const PlayoutAutomationState& state);

    // The header's actions.
    void playOrStop();
    void requestClearLog();
    void requestVoiceTracksLibrary();
    // Automation: a pass when the log runs short; the switch.
    void startAutomationIfNeeded();
    void setAutomationEnabled(bool enabled);

    // The keyboard actions on the log.
    void selectAdjacentItem(int offset);
    void moveSelectedItem(int offset);
    void removeSelectedItem();
    void setLiveSeguePoint();

    // The system beep; tests count it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // Writes a live segue point back to the library the item came from; the application sets it.
    using LiveSeguePointWriteBack = std::function<void(const PlayoutEngine::LiveSeguePointResult&)>;
    void setLiveSeguePointWriteBack(LiveSeguePointWriteBack writeBack) { m_writeBack = std::move(writeBack); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshHeader();
    void scheduleSetSegueClosing();
    void refreshContent();
    void refreshContentAfterEdit();
    void showRowsOrEmptyState();
    void postActivation();
    std::optional<int> selectedRow() const;
    void clearLogTurningAutomationOff();
    void followAutomation();

    PlayoutEngine& m_engine;
    SavedSegueStore& m_savedSegueStore;
    OpenShowManager m_openShowManager;
    OpenAutomationEditor m_openAutomationEditor;
    PlayoutLogSelection* m_selection;
    PlayoutLogHeaderView* m_header;
    QStackedWidget* m_content;
    PlayoutLogEmptyView* m_emptyView;
    PlayoutLogListView* m_list;
    PlayoutLogKeyInterceptor* m_keys;
    PlayoutLogDropHandler* m_drops;
    PlayoutLogSegueEditing* m_segueEditing;
    std::optional<SavedSegueSaveDraft> m_savedSegueSaveDraft;
    QPointer<SavedSegueSaveSheet> m_saveSegueSheet;
    AutomationController* m_automationController;
    PlayoutAutomationState m_automation;
    std::optional<QUuid> m_lastCurrentItemID;
    // The engine's backtiming text while the rows stand as they are (outer: known or not).
    std::optional<std::optional<QString>> m_backtiming;
    // Rows came or went and the schedule pass that follows has not yet announced the times: the
    // header keeps the text it has until then (or, if the pass changes no time, a moment later).
    bool m_backtimingAwaitsPass = false;
    std::function<void()> m_beep;
    LiveSeguePointWriteBack m_writeBack;
    std::uint64_t m_setSegueClosing = 0;
};

} // namespace kestovane
