#pragma once

#include "imaging/views/ImagingCategoryEditorSheet.h"
#include "imaging/views/ImagingLibraryModel.h"
#include "platform/views/CategoryTabFrame.h"

#include <QPointer>

class QStackedWidget;

namespace kestovane {

class ImagingCartTableModel;
class ImagingCategorySidebarView;
class ImagingImportProgressView;

// The Imaging tab of the library pane: the category sidebar beside the cart pane (header with
// search, selection bar, cart table, preview strip), the scan's progress in place of both while
// the store scans, or a message when no imaging is loaded. Keys: Up and Down move the selection,
// Space previews, Ctrl+Return adds the selection to the log.
class ImagingLibraryView final : public CategoryTabFrame {
    Q_OBJECT
public:
    static constexpr char kRowWidthKey[] = "appearanceImagingLibraryRowWidth";

    ImagingLibraryView(ImagingLibraryModel::Services services, std::optional<QString>* selectedCategory = nullptr,
        QWidget* parent = nullptr);

    ImagingLibraryModel& model() { return *m_model; }
    QWidget* currentContent() const;
    ImagingImportProgressView* progressView() const { return m_progress; }
    QWidget* emptyView() const { return m_empty; }
    ImagingCategorySidebarView* sidebar() const { return m_sidebar; }
    ImagingCartTableModel* tableModel() const { return m_tableModel; }
    QWidget* selectionBar() const { return m_selectionBar.bar; }
    QLabel* selectionCountLabel() const { return m_selectionBar.count; }
    QToolButton* categoryMenuButton() const { return m_selectionBar.categoryButton; }
    ImagingCategoryEditorSheet* categoryEditor() const { return m_editor; }

    // The menu of a row (secondary click): add, preview, and the Custom Category submenu.
    QMenu* makeRowMenu(const ImagingItem& cart, QWidget* parent);
    // The selection bar's Category menu, built afresh from the store's names.
    void fillCategoryMenu(QMenu& menu);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader() override;
    QWidget* makeSelectionBar() override;
    QTableView* makeTable() override;
    bool filterTableEvent(QEvent* event) override;
    QMenu* makeMenuForRow(int row) override;
    void syncSearchField() override;
    void syncPreviewStrip() override;
    void syncContent();
    void syncHeader();
    void syncSelectionBar();
    void applyRowWidth();
    void openCategoryEditor();
    void startDrag(const ImagingItem& cart);

    ImagingLibraryModel* m_model = nullptr;
    QStackedWidget* m_pages = nullptr;
    ImagingImportProgressView* m_progress = nullptr;
    QWidget* m_empty = nullptr;
    ImagingCategorySidebarView* m_sidebar = nullptr;
    QLabel* m_totalNumber = nullptr;
    QLabel* m_shownNumber = nullptr;
    SelectionBar m_selectionBar;
    ImagingCartTableModel* m_tableModel = nullptr;
    QPointer<ImagingCategoryEditorSheet> m_editor;
    std::optional<ImagingItem> m_pressedCart;
    QPoint m_pressPosition;
};

} // namespace kestovane
