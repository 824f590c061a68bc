#pragma once

#include "platform/views/ImagingPreviewStatusOverlay.h"

#include <QWidget>

#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class ArrowKeyInterceptor;
class LibraryTabHeading;
class LibraryTabState;
class SlideInReveal;
class SpaceKeyInterceptor;
struct SearchFieldBox;

// The frame of a library tab that files its items by category (imaging, voice tracks): the
// category sidebar beside a pane of header (heading, search), selection bar, item table and
// preview strip. It owns the keys (Up and Down move the selection, Space previews, Ctrl+Return
// adds the selection to the log), the search field's focus and the window the tab sits in; each
// tab gives its model, its sidebar, its header's extras, its columns and its menus. Main thread
// only.
class CategoryTabFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPreviewBadgeColorKey[] = "appearancePreviewBadgeColorHex";

    QSplitter* split() const { return m_split; }
    QTableView* table() const { return m_table; }
    QLineEdit* searchField() const { return m_search; }
    ImagingPreviewStatusOverlay* previewStrip() const { return m_previewStrip; }
    QLabel* headerTitleLabel() const;
    QLabel* headerCountLabel() const;
    // Tighter header, column header and rows for a short screen, so the table keeps whole rows.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The height of an item row: the tab's own, or the short screen's.
    int rowHeight() const;
    static constexpr int kCompactRowHeight = 26;
    static constexpr int kLeastFlexibleColumnWidth = 120;
    // Below this width the sidebar takes its narrow width.
    static constexpr int kNarrowBelowWidth = 760;

protected:
    // What the tab's model does for the keys and when the tab goes away.
    struct Actions {
        std::function<void()> togglePreview;
        std::function<void(int step)> moveSelection;
        std::function<void()> addSelection;
        std::function<void()> disappear;
    };
    struct Look {
        int sidebarWidth = 200;
        // The sidebar's width in a narrow library column; 0 keeps sidebarWidth.
        int narrowSidebarWidth = 0;
        // 1-pixel filled lines between the pane's parts; otherwise the platform's divider.
        bool filledDividers = false;
        // How the tab writes a colour into a style sheet.
        QString (*styleColor)(const QColor& color) = nullptr;
    };
    struct HeaderParts {
        QWidget* header = nullptr;
        QVBoxLayout* column = nullptr;
        // The heading's row; the tab adds what stands right of the heading.
        QHBoxLayout* row = nullptr;
    };
    struct SelectionBar {
        QWidget* bar = nullptr;
        QLabel* mark = nullptr;
        QLabel* count = nullptr;
        QToolButton* categoryButton = nullptr;
    };
    struct HeaderColors {
        QString background;
        QString text;
        QString border;
    };

    explicit CategoryTabFrame(const Look& look, QWidget* parent = nullptr);

    // The sidebar (made by `makeSidebar` inside the split) beside the item pane, in `parent`.
    QSplitter* makeSplit(QWidget* parent, const std::function<QWidget*(QSplitter*)>& makeSidebar);
    // Wires the keys, the search field and the host window to the tab's model.
    void attach(LibraryTabState& state, Actions actions);

    // The pane's parts, made in this order by makeSplit.
    virtual QWidget* makeHeader() = 0;
    virtual QWidget* makeSelectionBar() = 0;
    virtual QTableView* makeTable() = 0;
    // After the table stands in the pane, before the preview strip.
    virtual void tableMade() {}
    // After setCompact changed the frame's parts; the tab follows with its own.
    virtual void compactChanged() {}
    virtual void syncSearchField() = 0;
    virtual void syncPreviewStrip() = 0;
    // Events of the table's viewport but its context menu; true when taken.
    virtual bool filterTableEvent(QEvent* event) = 0;
    // The menu of the item in the table's row (secondary click); null for no item.
    virtual QMenu* makeMenuForRow(int row) = 0;

    HeaderParts makeHeaderFrame(int spacing);
    // The search row; its field types into the model's search text.
    SearchFieldBox makeSearch(QWidget* parent, const QString& objectName);
    SelectionBar makeSelectionBarFrame(const QString& objectName, const QColor& countColor, std::function<void()> add,
        std::function<void()> clear, std::function<void(QMenu&)> fillCategoryMenu);
    // Shows the bar for two or more selected items, washed with `wash` and counting in `tint`.
    void syncSelectionBarFrame(const SelectionBar& bar, qsizetype count, const QColor& tint, const QString& wash,
        const QString& border);
    QTableView* makeItemTable(QAbstractItemModel* model, QAbstractItemDelegate* delegate, int rowHeight,
        const HeaderColors& header);
    // The columns' widths: `full` where the table has room for them; where it has not, `narrow`,
    // whose one width of 0 takes what the others leave, so no column hides behind a horizontal
    // scroll bar.
    void setColumnWidths(QList<int> full, QList<int> narrow);
    // Shows or hides the strip with `content`; the frame fills in the accent, the primary and the
    // "Add" actions.
    void showPreviewContent(bool on, ImagingPreviewStatusOverlay::Content content);
    LibraryTabHeading* heading() const { return m_heading; }
    QString styleColor(const QColor& color) const { return m_look.styleColor(color); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makeItemPane();
    QWidget* makePaneDivider(QWidget* parent) const;

    static QString headerStyle(const HeaderColors& colors, int padding);
    void fitColumns();

    Look m_look;
    bool m_compact = false;
    bool m_narrow = false;
    int m_rowHeight = 34;
    HeaderColors m_headerColors;
    QVBoxLayout* m_headerColumn = nullptr;
    int m_headerSpacing = 0;
    QList<int> m_fullColumnWidths;
    QList<int> m_narrowColumnWidths;
    LibraryTabState* m_state = nullptr;
    Actions m_actions;
    QSplitter* m_split = nullptr;
    LibraryTabHeading* m_heading = nullptr;
    QLineEdit* m_search = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_previewDivider = nullptr;
    ImagingPreviewStatusOverlay* m_previewStrip = nullptr;
    SlideInReveal* m_previewReveal = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
    ArrowKeyInterceptor* m_arrows = nullptr;
};

} // namespace kestovane
