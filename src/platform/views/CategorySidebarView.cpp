/*
 * Builds a fixed frame, the title and the add button, above a separate widget whose layout holds
 * the rows, so a rebuild touches that layout alone. A rebuild runs clearRows(), then the add
 * helpers from top to bottom, then finishRows(). Clicks and menu requests go to callbacks handed
 * over with each row. No list of rows is kept: the layout is the one record of what is shown and
 * in which order.
 */
#include "platform/views/CategorySidebarView.h"

#include "platform/views/CustomCategorySidebarRow.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {

CategorySidebarView::CategorySidebarView(const Config& config, QWidget* parent)
    : QWidget(parent)
{
    setMinimumWidth(config.minimumWidth);
    setMaximumWidth(config.maximumWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::controlBackground));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = TypeScale::label(config.title, TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), this);
    auto* addRow = new QHBoxLayout;
    // Beside the title, one line holds title, stretch and button; otherwise the title enters the
    // column first and the line holds the button alone. The stretch pushes the button to the right
    // edge either way.
    if (config.addBesideTitle) {
        addRow->setContentsMargins(16, 20, 12, 8);
        addRow->addWidget(title);
    } else {
        title->setContentsMargins(16, 20, 16, 8);
        column->addWidget(title);
        addRow->setContentsMargins(12, 0, 12, 6);
    }
    addRow->addStretch(1);
    m_add = new QToolButton(this);
    m_add->setAutoRaise(true);
    m_add->setIcon(SymbolIcons::icon(QStringLiteral("plus"), namedColor(NamedColor::secondaryLabel)));
    m_add->setToolTip(QStringLiteral("Add"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    addRow->addWidget(m_add);
    column->addLayout(addRow);

    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);
    column->addStretch(1);
}

void CategorySidebarView::clearRows()
{
    // takeAt() hands the layout item to the caller, hence the delete. The widget is hidden at once
    // but freed through the event loop, so a row whose own click led here outlives its handler.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void CategorySidebarView::addRow(CustomCategorySidebarRow* row, std::function<void()> select)
{
    connect(row, &CustomCategorySidebarRow::clicked, this, std::move(select));
    m_rowsLayout->addWidget(row);
}

// The menu is made afresh for each request. `makeMenu` must return a menu, not null, and this
// handler disposes of it: an empty one is deleted here, any other deletes itself on closing.
void CategorySidebarView::addCategoryRow(
    CustomCategorySidebarRow* row, std::function<void()> select, std::function<QMenu*()> makeMenu)
{
    addRow(row, std::move(select));
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [row, makeMenu = std::move(makeMenu)](const QPoint& at) {
        QMenu* menu = makeMenu();
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(row->mapToGlobal(at));
    });
}

void CategorySidebarView::addDivider()
{
    m_rowsLayout->addWidget(makeInsetDivider(m_rows, 8, 4));
}

void CategorySidebarView::addCategoriesCaption(int topMargin)
{
    auto* title = TypeScale::label(QStringLiteral("CATEGORIES"), TextStyle{10, QFont::DemiBold},
        namedColor(NamedColor::secondaryLabel), m_rows);
    title->setContentsMargins(16, topMargin, 16, 6);
    m_rowsLayout->addWidget(title);
}

void CategorySidebarView::finishRows()
{
    CustomCategorySidebarRow::showAllIn(*m_rowsLayout);
}

QList<CustomCategorySidebarRow*> CategorySidebarView::rows() const
{
    return CustomCategorySidebarRow::rowsIn(*m_rowsLayout);
}

// Both callbacks have this view as their context, so they stop with it even if the menu hangs on
// another parent.
QMenu* CategorySidebarView::makeEditDeleteMenu(QWidget* parent, std::function<void()> edit, std::function<void()> remove)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Edit Category"), this, std::move(edit));
    QAction* removal = menu->addAction(QStringLiteral("Delete Category"), this, std::move(remove));
    removal->setIcon(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)));
    return menu;
}

} // namespace kestovane
