#pragma once

#include "library/views/voicetracks/VoiceTrackLibraryModel.h"
#include "platform/views/CategoryTabFrame.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace kestovane {

class ElidedLabel;
class VoiceTrackCategoryEditorSheet;
class VoiceTrackCategorySidebarView;
class VoiceTrackEditorSheet;
class VoiceTrackTableModel;

// The Voice Tracks tab of the library pane: the category sidebar beside the take column (header
// with the tab's title and search, the take table, the preview strip). Keys: Up and Down move the
// focused take, Space previews, Ctrl+Return adds the selection to the end of the log. The tab is
// made each time the pane shows it; leaving it stops any preview.
class VoiceTrackLibraryView final : public CategoryTabFrame {
    Q_OBJECT
public:
    VoiceTrackLibraryView(VoiceTrackLibraryModel::Services services, std::optional<QString>* selectedCategory = nullptr,
        QWidget* parent = nullptr);
    ~VoiceTrackLibraryView() override;

    VoiceTrackLibraryModel& model() { return *m_model; }
    VoiceTrackCategorySidebarView* sidebar() const { return m_sidebar; }
    VoiceTrackTableModel* tableModel() const { return m_tableModel; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }
    QLabel* headerIcon() const;
    QWidget* recorderBar() const { return m_recorderBar; }
    QLineEdit* recordTitleField() const { return m_recordTitle; }
    QPushButton* recordButton() const { return m_recordButton; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QProgressBar* finalizingIndicator() const { return m_finalizing; }
    // What the recorder last said, in full where it fits and in its tooltip.
    ElidedLabel* recorderStatusLabel() const { return m_recorderStatus; }
    QWidget* selectionHeader() const { return m_selectionHeader.bar; }
    QLabel* selectionCountLabel() const { return m_selectionHeader.count; }
    // Names the stored takes whose audio file is not found; hidden while there are none.
    QLabel* missingTakesNotice() const { return m_missingNotice; }
    QToolButton* selectionCategoryButton() const { return m_selectionHeader.categoryButton; }
    // The message shown over the table while no take is visible, and its title.
    QStackedWidget* emptyState() const { return m_emptyState; }
    QString emptyStateTitle() const;
    VoiceTrackCategoryEditorSheet* categoryEditor() const;
    VoiceTrackEditorSheet* trackEditor() const;

    // Runs a row's drag; a QDrag in the application, a catcher in tests (QDrag runs its own loop).
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data, QWidget* source)>;
    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

    // The menu of a take row (secondary click), for the take and what it targets.
    QMenu* makeRowMenu(const VoiceTrackItem& track, QWidget* parent);
    // "None", the categories, "New Category..." for the takes.
    void fillCategoryMenu(QMenu& menu, const QList<VoiceTrackItem>& tracks);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader() override;
    QWidget* makeSelectionBar() override;
    QTableView* makeTable() override;
    void tableMade() override;
    bool filterTableEvent(QEvent* event) override;
    QMenu* makeMenuForRow(int row) override;
    void syncSearchField() override;
    void syncPreviewStrip() override;
    QWidget* makeSearchRow(QWidget* parent);
    QWidget* makeRecorderBar(QWidget* parent);
    void holdHeadingTitle();
    void compactChanged() override;
    void syncRecorderBar();
    void syncSelectionHeader();
    void syncEmptyState();
    void syncHeader();
    void syncMissingNotice();
    void openCategoryEditor();
    void openTrackEditor();

    VoiceTrackLibraryModel* m_model = nullptr;
    VoiceTrackCategorySidebarView* m_sidebar = nullptr;
    QLabel* m_missingNotice = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QWidget* m_recorderBar = nullptr;
    QLineEdit* m_recordTitle = nullptr;
    QPushButton* m_recordButton = nullptr;
    QLabel* m_elapsed = nullptr;
    QProgressBar* m_finalizing = nullptr;
    ElidedLabel* m_recorderStatus = nullptr;
    SelectionBar m_selectionHeader;
    QStackedWidget* m_emptyState = nullptr;
    QWidget* m_noMatches = nullptr;
    QWidget* m_noTakes = nullptr;
    DragRunner m_runDrag;
    std::optional<VoiceTrackItem> m_pressedTrack;
    QPoint m_pressPosition;
    VoiceTrackTableModel* m_tableModel = nullptr;
    QPointer<VoiceTrackCategoryEditorSheet> m_categoryEditor;
    QPointer<VoiceTrackEditorSheet> m_trackEditor;
};

} // namespace kestovane
