#pragma once

#include "library/views/LibraryPaneModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMimeData;
class QStackedWidget;
class QToolButton;

namespace kestovane {

class MusicSourceRowDelegate;
class MusicSourcesButton;
class MusicSourceTrackModel;

// The music tab in charts mode: a header (back, source title, search, the include switch, the
// sources button, the sync status and the source actions), the column header, and the chosen
// source's rows, or its empty or no-match state. A row with a library song behaves like the song
// (click selects it, drag carries it to the log, its menu is the song's); a row without one can
// only be highlighted. Main thread only.
class MusicSourceDetailView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchWidth = 220;

    using ContextMenuFactory = std::function<QMenu*(const Song& song, QWidget* parent)>;
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data, QWidget* source)>;

    MusicSourceDetailView(LibraryPaneModel& pane, ContextMenuFactory songMenu, QWidget* parent = nullptr);

    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* searchField() const { return m_search; }
    QCheckBox* includeSwitch() const { return m_include; }
    MusicSourcesButton* sourcesButton() const { return m_sources; }
    QLabel* statusLabel() const { return m_status; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* refreshButton() const { return m_refresh; }
    QListView* list() const { return m_list; }
    MusicSourceTrackModel* model() const { return m_model; }
    MusicSourceRowDelegate* delegate() const { return m_delegate; }
    // The body shown: "empty", "noMatch" or "list".
    QString bodyState() const;
    // The empty or no-match message shown.
    QString bodyMessage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeColumnHeader();
    QWidget* makeMessage(QLabel*& symbol, QLabel*& text);
    void syncHeader();
    void syncBody();

    LibraryPaneModel& m_pane;
    ContextMenuFactory m_songMenu;
    DragRunner m_runDrag;
    QToolButton* m_back = nullptr;
    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_include = nullptr;
    MusicSourcesButton* m_sources = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_refresh = nullptr;
    std::optional<QString> m_headerPlaylistID;
    QStackedWidget* m_body = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_noMatchPage = nullptr;
    QLabel* m_noMatchSymbol = nullptr;
    QLabel* m_noMatchText = nullptr;
    QListView* m_list = nullptr;
    MusicSourceTrackModel* m_model = nullptr;
    MusicSourceRowDelegate* m_delegate = nullptr;
    std::optional<MusicChartTrack> m_pressedTrack;
    QPoint m_pressPosition;
};

} // namespace kestovane
