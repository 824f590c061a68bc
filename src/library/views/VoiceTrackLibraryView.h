#pragma once

#include "library/views/VoiceTrackLibraryModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QSplitter;
class QTableView;
class QToolButton;

namespace kestovane {

class ArrowKeyInterceptor;
class ImagingPreviewStatusOverlay;
class LibraryTabHeading;
class SlideInReveal;
class SpaceKeyInterceptor;
class VoiceTrackCategoryEditorSheet;
class VoiceTrackCategorySidebarView;
class VoiceTrackEditorSheet;
class VoiceTrackTableModel;

// The Voice Tracks tab of the library pane: the category sidebar beside the take column (header
// with the tab's title and search, the take table, the preview strip). Keys: Up and Down move the
// focused take, Space previews, Ctrl+Return adds the selection to the end of the log. The tab is
// made each time the pane shows it; leaving it stops any preview.
class VoiceTrackLibraryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPreviewBadgeColorKey[] = "appearancePreviewBadgeColorHex";

    VoiceTrackLibraryView(VoiceTrackLibraryModel::Services services, std::optional<QString>* selectedCategory = nullptr,
        QWidget* parent = nullptr);
    ~VoiceTrackLibraryView() override;

    VoiceTrackLibraryModel& model() { return *m_model; }
    QSplitter* split() const { return m_split; }
    VoiceTrackCategorySidebarView* sidebar() const { return m_sidebar; }
    QTableView* table() const { return m_table; }
    VoiceTrackTableModel* tableModel() const { return m_tableModel; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }
    QLabel* headerTitleLabel() const;
    QLabel* headerCountLabel() const;
    QLabel* headerIcon() const;
    QWidget* recorderBar() const { return m_recorderBar; }
    QLineEdit* recordTitleField() const { return m_recordTitle; }
    QPushButton* recordButton() const { return m_recordButton; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QProgressBar* finalizingIndicator() const { return m_finalizing; }
    QWidget* selectionHeader() const { return m_selectionHeader; }
    QLabel* selectionCountLabel() const { return m_selectionCount; }
    // Names the stored takes whose audio file is not found; hidden while there are none.
    QLabel* missingTakesNotice() const { return m_missingNotice; }
    QToolButton* selectionCategoryButton() const { return m_selectionCategory; }
    // The message shown over the table while no take is visible, and its title.
    QStackedWidget* emptyState() const { return m_emptyState; }
    QString emptyStateTitle() const;
    ImagingPreviewStatusOverlay* previewStrip() const { return m_previewStrip; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makeTakeColumn();
    QWidget* makeHeader();
    QWidget* makeSearchRow(QWidget* parent);
    QWidget* makeRecorderBar(QWidget* parent);
    QWidget* makeSelectionHeader();
    void makeEmptyStates();
    void syncRecorderBar();
    void syncSelectionHeader();
    void syncEmptyState();
    void makeTable();
    void installKeys();
    void syncHeader();
    void syncSearchField();
    void syncPreviewStrip();
    void syncMissingNotice();
    void openCategoryEditor();
    void openTrackEditor();
    bool filterTableEvent(QEvent* event);

    VoiceTrackLibraryModel* m_model = nullptr;
    QSplitter* m_split = nullptr;
    VoiceTrackCategorySidebarView* m_sidebar = nullptr;
    LibraryTabHeading* m_heading = nullptr;
    QLabel* m_missingNotice = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QWidget* m_recorderBar = nullptr;
    QLineEdit* m_recordTitle = nullptr;
    QPushButton* m_recordButton = nullptr;
    QLabel* m_elapsed = nullptr;
    QProgressBar* m_finalizing = nullptr;
    QWidget* m_selectionHeader = nullptr;
    QLabel* m_selectionMark = nullptr;
    QLabel* m_selectionCount = nullptr;
    QToolButton* m_selectionCategory = nullptr;
    QStackedWidget* m_emptyState = nullptr;
    QWidget* m_noMatches = nullptr;
    QWidget* m_noTakes = nullptr;
    DragRunner m_runDrag;
    std::optional<VoiceTrackItem> m_pressedTrack;
    QPoint m_pressPosition;
    QTableView* m_table = nullptr;
    VoiceTrackTableModel* m_tableModel = nullptr;
    QWidget* m_previewDivider = nullptr;
    ImagingPreviewStatusOverlay* m_previewStrip = nullptr;
    SlideInReveal* m_previewReveal = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
    ArrowKeyInterceptor* m_arrows = nullptr;
    QPointer<VoiceTrackCategoryEditorSheet> m_categoryEditor;
    QPointer<VoiceTrackEditorSheet> m_trackEditor;
};

} // namespace kestovane
