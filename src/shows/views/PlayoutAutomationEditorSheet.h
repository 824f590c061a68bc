#pragma once

#include "library/MusicCustomBucket.h"
#include "shows/AutomationClockLibrary.h"
#include "shows/AutomationGenerationRun.h"
#include "shows/AutomationSlotKind.h"
#include "shows/PlayoutAutomationScheduler.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class AutomationClockTimeline;
class AutomationController;
class AutomationSettingsCards;
class AutomationSlotEditorRow;
class ImagingManager;
class ElidedLabel;
class KestovaneContentUnavailableView;
class MusicLibraryManager;
class PlayoutEngine;
class SwitchToggle;
struct PlayoutItem;

// The automation editor: the operator's named clocks in the left column, the active clock's name,
// hour strip and slot rows in the middle, and the settings cards at the right. It edits the log
// panel's automation settings through the AutomationController (whose `clockName` and clock slots
// are the working copy of the active clock) and keeps its own clock library, which it saves after
// every clock or slot change, so closing the sheet never loses work.
//
// When made, the stored active clock replaces the settings' working copy when they differ, and the
// library is saved. The category choices and the log summary are kept here and recomputed only when
// the music library, the imaging library or the log changes, never while painting.
//
// A window-modal dialog. Main thread only.
class PlayoutAutomationEditorSheet final : public QDialog {
    Q_OBJECT
public:
    // Low enough that the sheet and its title bar fit a 1280 x 720 screen.
    static constexpr int kMinimumHeight = 660;

    PlayoutAutomationEditorSheet(PlayoutEngine& engine, MusicLibraryManager& library, ImagingManager& imaging,
        AutomationController& automation, QWidget* parent = nullptr);
    ~PlayoutAutomationEditorSheet() override;

    // The unplayed part of the log in seconds: each queued or playing item's length of two or three
    // numbers joined by colons; any other length adds nothing.
    static double activeLogDurationSeconds(const QList<PlayoutItem>& items);

    void refreshLogSummary();
    void refreshCategoryOptions();
    // The switch. Off cancels a run, clears the progress and turns automation off.
    void setAutomationEnabled(bool enabled);

    // The clock column.
    void activateClock(const QUuid& id, bool storingCurrentFirst);
    void addNewClock();
    void duplicateCurrentClock();
    void deleteCurrentClock();
    // The slot pane.
    void addSlot(AutomationSlotKind kind);
    void sortSlots();
    void clearSlots();
    // Replaces the slot with that id; dropped when the clock has no such slot any more.
    void writeSlot(const AutomationClockSlot& slot);
    void deleteSlot(const QUuid& id);
    void selectSlot(const QUuid& id);

    const QString& status() const { return m_status; }
    const QStringList& musicCategoryOptions() const { return m_musicOptions; }
    const QStringList& imagingCategoryOptions() const { return m_imagingOptions; }
    const QString& activeLogDurationText() const { return m_activeLogDuration; }
    int queuedCount() const { return m_queuedCount; }
    const AutomationClockLibrary& clockLibrary() const { return m_clockLibrary; }
    const std::optional<QUuid>& selectedSlotID() const { return m_selectedSlotID; }
    const std::optional<PlayoutAutomationScheduler::BuildResult>& previewResult() const { return m_previewResult; }
    // Shows the result in the Preview card, or removes the card.
    void setPreviewResult(std::optional<PlayoutAutomationScheduler::BuildResult> result);
    bool isGeneratingShow() const { return m_isGeneratingShow; }
    const QString& generationProgressText() const { return m_progressText; }
    double generationProgressValue() const { return m_progressValue; }

    // Cancels the run the sheet holds, then starts a new one of that kind.
    void startGenerationTask(AutomationGenerationRun::Kind kind);
    void cancelGenerationTask();
    AutomationGenerationRun* generationTask() const { return m_run; }
    QPushButton* buildLogButton() const { return m_buildButton; }
    QPushButton* previewButton() const { return m_previewButton; }
    QWidget* progressBlock() const { return m_progressBlock; }
    QProgressBar* progressBar() const { return m_progressBar; }
    ElidedLabel* progressLabel() const { return m_progressLabel; }

    SwitchToggle* enabledSwitch() const { return m_switch; }
    QLabel* switchLabel() const { return m_switchLabel; }
    QLabel* enabledSymbol() const { return m_symbol; }
    QString enabledSymbolName() const;
    QListWidget* clockList() const { return m_clockList; }
    QToolButton* addClockButton() const { return m_addClock; }
    QToolButton* duplicateClockButton() const { return m_duplicateClock; }
    QPushButton* deleteClockButton() const { return m_deleteClock; }
    QLineEdit* clockNameField() const { return m_nameField; }
    AutomationClockTimeline* timeline() const { return m_timeline; }
    QPushButton* clearButton() const { return m_clear; }
    KestovaneContentUnavailableView* emptySlotsView() const { return m_emptySlots; }
    // The slot rows in the order shown.
    QList<AutomationSlotEditorRow*> slotRows() const;
    AutomationSlotEditorRow* rowFor(const QUuid& id) const { return m_rows.value(id); }
    // The right-hand pane's column, for the settings cards.
    QVBoxLayout* settingsColumn() const { return m_settingsColumn; }
    AutomationSettingsCards* settingsCards() const { return m_cards; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    const PlayoutAutomationSettings& settings() const;
    QWidget* makeRunControls();
    void refreshRunControls();
    QWidget* makePreviewCard(const PlayoutAutomationScheduler::BuildResult& result);
    static QWidget* makeDecisionRow(const PlayoutAutomationScheduler::BuildDecision& decision, QWidget* parent);
    void writeSettings(const std::function<void(PlayoutAutomationSettings&)>& change);
    void syncWithClockLibrary();
    void followSettings();
    void saveActiveClock();

    QWidget* makeHeader();
    QWidget* makeClockColumn();
    QWidget* makeSlotPane();
    QWidget* makeSettingsPane();
    void refreshHeader();
    void refreshClockList();
    void refreshSlotPane();
    void refreshSlotRows();
    void refreshSelection();

    PlayoutEngine& m_engine;
    MusicLibraryManager& m_library;
    ImagingManager& m_imaging;
    AutomationController& m_automation;

    QString m_status = QStringLiteral("Ready");
    bool m_isGeneratingShow = false;
    QString m_progressText;
    double m_progressValue = 0;
    QStringList m_musicOptions{QStringLiteral("Any Music")};
    QStringList m_imagingOptions{QStringLiteral("Any Imaging")};
    QString m_activeLogDuration = QStringLiteral("0m");
    int m_queuedCount = 0;
    std::optional<PlayoutAutomationScheduler::BuildResult> m_previewResult;
    AutomationClockLibrary m_clockLibrary;
    std::optional<QUuid> m_selectedSlotID;

    // The working copy as last seen, to tell a name change from a slot change.
    QString m_seenClockName;
    QList<AutomationClockSlot> m_seenSlots;
    // What the reactions observe by value.
    QList<MusicCustomBucket> m_seenBuckets;
    qsizetype m_seenImagingCount = 0;
    qsizetype m_seenLogCount = 0;

    QLabel* m_symbol = nullptr;
    QLabel* m_statusLabel = nullptr;
    SwitchToggle* m_switch = nullptr;
    QLabel* m_switchLabel = nullptr;
    QListWidget* m_clockList = nullptr;
    QToolButton* m_addClock = nullptr;
    QToolButton* m_duplicateClock = nullptr;
    QPushButton* m_deleteClock = nullptr;
    QLineEdit* m_nameField = nullptr;
    AutomationClockTimeline* m_timeline = nullptr;
    QPushButton* m_clear = nullptr;
    KestovaneContentUnavailableView* m_emptySlots = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QHash<QUuid, AutomationSlotEditorRow*> m_rows;
    QVBoxLayout* m_settingsColumn = nullptr;
    AutomationSettingsCards* m_cards = nullptr;
    AutomationGenerationRun* m_run = nullptr;
    QWidget* m_progressBlock = nullptr;
    QProgressBar* m_progressBar = nullptr;
    ElidedLabel* m_progressLabel = nullptr;
    QPushButton* m_buildButton = nullptr;
    QPushButton* m_previewButton = nullptr;
};

} // namespace kestovane
