#pragma once

#include "library/views/SavedSeguesLibraryModel.h"

#include <QMimeData>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QShortcut;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class ArrowKeyInterceptor;
class AudioPreviewer;
class SavedSeguePreviewBar;
class SavedSegueCardDelegate;
class SavedSegueCategoryColumn;
class SavedSegueListModel;
class SpaceKeyInterceptor;

// The Saved Segues tab of the library pane: the category column beside a header (title, count,
// Preview and Add, search) over the cards, or the empty-store or no-match message. The pane makes
// it afresh each time the tab is chosen. Keys: Up and Down move the selection, Space previews,
// Ctrl+Return adds the shown selection to the log; the Library menu's Ctrl+F arrives through
// the model's search-focus request.
class SavedSeguesLibraryView final : public QWidget {
    Q_OBJECT
public:
    SavedSeguesLibraryView(SavedSegueStore* store, PlayoutEngine* engine, VoiceTrackLengthCache* lengths = nullptr,
        QWidget* parent = nullptr);
    ~SavedSeguesLibraryView() override;

    SavedSeguesLibraryModel& model() { return *m_model; }
    // Previews play on `previewer` from now on; the scrubber bar comes with it.
    void setPreviewer(AudioPreviewer* previewer, Clock& clock = Clock::shared());
    // The scrubber bar, shown while a preview runs; null without a previewer.
    SavedSeguePreviewBar* previewBar() const { return m_previewBar; }
    SavedSegueCategoryColumn* categoryColumn() const { return m_categories; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QToolButton* previewButton() const { return m_previewButton; }
    QToolButton* addButton() const { return m_addButton; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    SavedSegueListModel* cards() const { return m_cards; }
    QWidget* emptyStoreView() const { return m_emptyStore; }
    QWidget* noMatchView() const { return m_noMatch; }
    QWidget* currentContent() const;

    // Runs a drag of a card. The default runs it with QDrag; tests watch the start.
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data, QWidget* source)>;
    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

    // The card's menu: add, preview, delete.
    QMenu* makeCardMenu(const SavedSegueRecord& record, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    void makeList();
    void makeKeys();
    void syncContent();
    void syncHeader();
    void syncButtons();
    void syncSearchField();
    void syncPreview();
    bool handleListMouse(QEvent* event);

    SavedSeguesLibraryModel* m_model = nullptr;
    SavedSegueCategoryColumn* m_categories = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_previewButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyStore = nullptr;
    QWidget* m_noMatch = nullptr;
    QListView* m_list = nullptr;
    SavedSegueListModel* m_cards = nullptr;
    QVBoxLayout* m_main = nullptr;
    QWidget* m_previewDivider = nullptr;
    SavedSeguePreviewBar* m_previewBar = nullptr;
    bool m_shownPreviewing = false;
    SavedSegueCardDelegate* m_delegate = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
    ArrowKeyInterceptor* m_arrows = nullptr;
    QList<QShortcut*> m_addShortcuts;
    std::optional<QUuid> m_pressedID;
    QPoint m_pressPosition;
    bool m_pressedAddButton = false;
    DragRunner m_runDrag;
};

} // namespace kestovane
