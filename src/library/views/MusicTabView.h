#pragma once

#include "library/views/LibraryPaneModel.h"
#include "library/views/LibraryPreviewStatusOverlay.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace kestovane {

class CustomFolderBarView;
class MusicSourceDetailView;
class MusicSourcesButton;
class SelectionActionBarView;
class SlideInReveal;
class SongTableModel;

// The music tab: in library mode the toolbar (search, genre, sort, direction, tools, sources,
// recent imports) above the song table, in charts mode the chosen source in its place; with the tab's keys (Space, arrows, Ctrl+Return; Ctrl+F is the
// Library menu's).
class MusicTabView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchMinimumWidth = 140;
    // Below this width the toolbar's "Sources" button shows its symbol only.
    static constexpr int kCompactToolbarWidth = 620;
    // A song row's height on a short screen.
    static constexpr int kCompactRowHeight = 30;
    // The song rows the table keeps room for at the window's least size.
    static constexpr int kLeastRows = 2;

    explicit MusicTabView(LibraryPaneModel& pane, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QComboBox* genreMenu() const { return m_genre; }
    QComboBox* sortMenu() const { return m_sort; }
    QToolButton* directionButton() const { return m_direction; }
    QToolButton* recentButton() const { return m_recent; }
    QTableView* table() const { return m_table; }
    CustomFolderBarView* folderBar() const { return m_folderBar; }
    SelectionActionBarView* selectionBar() const { return m_selectionBar; }
    LibraryPreviewStatusOverlay* previewCard() const { return m_previewCard; }
    QWidget* previewDivider() const { return m_previewDivider; }
    // What the preview card shows for the selected song (none: the keyboard hint).
    static LibraryPreviewStatusOverlay::Values previewCardValues(
        const std::optional<Song>& song, bool isPreviewMode, const QString& accentHex);
    SongTableModel* tableModel() const { return m_model; }
    // The chosen chart or playlist, shown in the table's place in charts mode.
    MusicSourceDetailView* sourceView() const { return m_sourceView; }
    MusicSourcesButton* sourcesButton() const { return m_sourcesButton; }

    // Shorter song rows and tighter bars for a short screen; the tab shows the same.
    void setCompact(bool compact);

    // The row menu for a song: the entries and what they act on.
    QMenu* makeContextMenu(const Song& song, QWidget* parent);
    // The songs a row menu acts on: the whole selection when the clicked song is one of several
    // selected, else the clicked song alone.
    QList<QUuid> contextMenuTargetIDs(const Song& song) const;

    // Runs a drag of a song row. The default runs it with QDrag; tests watch the start.
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data, QWidget* source)>;
    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void holdLeastRows();
    QWidget* makeToolbar();
    void syncToolbar();
    void syncPreviewCard();
    void syncRecentButton();
    void syncMode();

    LibraryPaneModel& m_pane;
    QLineEdit* m_search = nullptr;
    QComboBox* m_genre = nullptr;
    QComboBox* m_sort = nullptr;
    QToolButton* m_direction = nullptr;
    QPushButton* m_tools = nullptr;
    QToolButton* m_recent = nullptr;
    MusicSourcesButton* m_sourcesButton = nullptr;
    QHBoxLayout* m_toolbarRow = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_libraryPage = nullptr;
    MusicSourceDetailView* m_sourceView = nullptr;
    QTableView* m_table = nullptr;
    CustomFolderBarView* m_folderBar = nullptr;
    SelectionActionBarView* m_selectionBar = nullptr;
    SlideInReveal* m_previewReveal = nullptr;
    LibraryPreviewStatusOverlay* m_previewCard = nullptr;
    QWidget* m_previewDivider = nullptr;
    SongTableModel* m_model = nullptr;
    class SpaceKeyInterceptor* m_space = nullptr;
    class ArrowKeyInterceptor* m_arrows = nullptr;
    // The table allows no selection, and Qt starts a drag only from selected cells: the drag is
    // started here once a press on a row moves far enough.
    std::optional<Song> m_pressedSong;
    QPoint m_pressPosition;
    DragRunner m_runDrag;
};

} // namespace kestovane
