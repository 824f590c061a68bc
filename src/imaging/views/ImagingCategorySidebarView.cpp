#include "imaging/views/ImagingCategorySidebarView.h"

#include "imaging/ImagingManager.h"
#include "imaging/views/CustomCategorySidebarRow.h"
#include "imaging/views/ImagingLibraryModel.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
ImagingCategorySidebarView::ImagingCategorySidebarView(ImagingLibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::controlBackground));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = TypeScale::label(QStringLiteral("IMAGING"), TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), this);
    title->setContentsMargins(16, 20, 16, 8);
    column->addWidget(title);

    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(12, 0, 12, 6);
    addRow->addStretch(1);
    m_add = new QToolButton(this);
    m_add->setAutoRaise(true);
    m_add->setIcon(SymbolIcons::icon(QStringLiteral("plus"), namedColor(NamedColor::secondaryLabel)));
    m_add->setToolTip(QStringLiteral("Add"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    connect(m_add, &QToolButton::clicked, &m_model, &ImagingLibraryModel::beginNewCategory);
    addRow->addWidget(m_add);
    column->addLayout(addRow);

    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);
    column->addStretch(1);

    connect(&m_model, &ImagingLibraryModel::storeChanged, this, &ImagingCategorySidebarView::rebuildRows);
    connect(&m_model, &ImagingLibraryModel::selectedCategoryChanged, this, &ImagingCategorySidebarView::rebuildRows);
    rebuildRows();
}

void ImagingCategorySidebarView::rebuildRows()
{
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
            widget->hide();
        }
        delete item;
    }
    ImagingManager* store = m_model.imagingManager();
    const std::optional<QString>& selected = m_model.selectedCategory();
    auto* all = new AllSidebarRow(store ? int(store->items().size()) : 0, !selected, m_rows);
    connect(all, &CustomCategorySidebarRow::clicked, &m_model, [this] { m_model.setSelectedCategory(std::nullopt); });
    m_rowsLayout->addWidget(all);
    m_rowsLayout->addWidget(makeInsetDivider(m_rows, 8, 4));
    const QStringList names = store ? store->categoryNamesInUse() : QStringList();
    if (names.isEmpty()) {
        CustomCategorySidebarRow::showAllIn(*m_rowsLayout);
        return;
    }
    m_rowsLayout->addWidget(makeInsetDivider(m_rows, 8, 4));
    auto* title = TypeScale::label(QStringLiteral("CATEGORIES"), TextStyle{10, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), m_rows);
    title->setContentsMargins(16, 0, 16, 6);
    m_rowsLayout->addWidget(title);
    for (const QString& name : names) {
        auto* row = new CustomCategorySidebarRow(name, store->categoryColorHex(name), store->categoryIconSymbol(name),
            int(store->itemsInCustomCategory(name).size()), selected == name, m_rows);
        connect(row, &CustomCategorySidebarRow::clicked, &m_model, [this, name] { m_model.setSelectedCategory(name); });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, name](const QPoint& at) {
            QMenu* menu = makeRowMenu(name, this);
            if (menu->isEmpty()) {
                delete menu;
                return;
            }
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(at));
        });
        m_rowsLayout->addWidget(row);
    }
    CustomCategorySidebarRow::showAllIn(*m_rowsLayout);
}

QList<CustomCategorySidebarRow*> ImagingCategorySidebarView::rows() const
{
    return CustomCategorySidebarRow::rowsIn(*m_rowsLayout);
}

QMenu* ImagingCategorySidebarView::makeRowMenu(const QString& name, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Only the operator's own categories can be edited or deleted: deleting a type's title would
    // file every cart of that type under "Uncategorized" for good.
    const std::optional<ImagingCustomCategory> custom = m_model.customCategoryNamed(name);
    if (!custom) {
        return menu;
    }
    menu->addAction(QStringLiteral("Edit Category"), this, [this, category = *custom] { m_model.beginEditCategory(category); });
    QAction* remove = menu->addAction(QStringLiteral("Delete Category"), this, [this, name] { m_model.deleteCategory(name); });
    remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)));
    return menu;
}

} // namespace kestovane
