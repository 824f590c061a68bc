#pragma once

#include "imaging/views/ImagingCategoryEditorSheet.h"
#include "imaging/views/ImagingLibraryModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace kestovane {

class SlideInReveal;

class ArrowKeyInterceptor;
class ImagingCartTableModel;
class ImagingCategorySidebarView;
class ImagingImportProgressView;
class ImagingPreviewStatusOverlay;
class LibraryTabHeading;
class SpaceKeyInterceptor;

// The Imaging tab of the library pane: the category sidebar beside the cart pane (header with
// search, selection bar, cart table, preview strip), the scan's progress in place of both while
// the store scans, or a message when no imaging is loaded. Keys: Up and Down move the selection,
// Space previews, Ctrl+Return adds the selection to the log.
class ImagingLibraryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kRowWidthKey[] = "appearanceImagingLibraryRowWidth";
    static constexpr char kPreviewBadgeColorKey[] = "appearancePreviewBadgeColorHex";

    ImagingLibraryView(ImagingLibraryModel::Services services, std::optional<QString>* selectedCategory = nullptr,
        QWidget* parent = nullptr);

    ImagingLibraryModel& model() { return *m_model; }
    QWidget* currentContent() const;
    ImagingImportProgressView* progressView() const { return m_progress; }
    QWidget* emptyView() const { return m_empty; }
    QSplitter* split() const { return m_split; }
    ImagingCategorySidebarView* sidebar() const { return m_sidebar; }
    QTableView* table() const { return m_table; }
    ImagingCartTableModel* tableModel() const { return m_tableModel; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCountLabel() const { return m_selectionCount; }
    QToolButton* categoryMenuButton() const { return m_categoryMenuButton; }
    ImagingPreviewStatusOverlay* previewStrip() const { return m_previewStrip; }
    QLabel* headerTitleLabel() const;
    QLabel* headerCountLabel() const;
    ImagingCategoryEditorSheet* categoryEditor() const { return m_editor; }

    // The menu of a row (secondary click): add, preview, and the Custom Category submenu.
    QMenu* makeRowMenu(const ImagingItem& cart, QWidget* parent);
    // The selection bar's Category menu, built afresh from the store's names.
    void fillCategoryMenu(QMenu& menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makeCartPane();
    QWidget* makeHeader();
    QWidget* makeSelectionBar();
    void makeTable();
    void syncContent();
    void syncHeader();
    void syncSelectionBar();
    void syncPreviewStrip();
    void syncSearchField();
    void applyRowWidth();
    void openCategoryEditor();
    void startDrag(const ImagingItem& cart);

    ImagingLibraryModel* m_model = nullptr;
    QStackedWidget* m_pages = nullptr;
    ImagingImportProgressView* m_progress = nullptr;
    QWidget* m_empty = nullptr;
    QSplitter* m_split = nullptr;
    ImagingCategorySidebarView* m_sidebar = nullptr;
    LibraryTabHeading* m_heading = nullptr;
    QLabel* m_totalNumber = nullptr;
    QLabel* m_shownNumber = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionCount = nullptr;
    QToolButton* m_categoryMenuButton = nullptr;
    QTableView* m_table = nullptr;
    ImagingCartTableModel* m_tableModel = nullptr;
    QWidget* m_previewDivider = nullptr;
    ImagingPreviewStatusOverlay* m_previewStrip = nullptr;
    SlideInReveal* m_previewReveal = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
    ArrowKeyInterceptor* m_arrows = nullptr;
    QPointer<ImagingCategoryEditorSheet> m_editor;
    std::optional<ImagingItem> m_pressedCart;
    QPoint m_pressPosition;
};

} // namespace kestovane
