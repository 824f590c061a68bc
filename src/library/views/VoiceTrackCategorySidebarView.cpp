/*
 * Shows the voice-track categories as a column of rows under a fixed header. The header and the
 * rows' container are built once; rebuildRows() empties and refills the container whenever the
 * model reports a change of library or selection. A click on a row only sets the model's selected
 * category, and the highlight is read back from the model at the next rebuild, so the view keeps
 * no selection itself. The row menus send edits and deletions to the same model.
 */
#include "library/views/VoiceTrackCategorySidebarView.h"

#include "imaging/views/CustomCategorySidebarRow.h"
#include "library/views/VoiceTrackLibraryModel.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "recording/VoiceTrackManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// A sidebar row with the tint and symbol the tab chooses (purple for a colour that cannot be read,
// the fallback icon for a symbol the icon map does not know).
class VoiceTrackSidebarRow final : public CustomCategorySidebarRow {
public:
    VoiceTrackSidebarRow(const QString& title, const QColor& tint, const QString& symbol, int count, bool isSelected,
        QWidget* parent)
        : CustomCategorySidebarRow(title, tint, SymbolIcons::knownSymbolOrFallback(symbol), count, isSelected, parent)
    {
    }
};


} // namespace

VoiceTrackCategorySidebarView::VoiceTrackCategorySidebarView(VoiceTrackLibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    // A plain child widget does not paint its palette's Window colour unless this is on, so the
    // background set below depends on it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::controlBackground));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 20, 12, 8);
    auto* title = TypeScale::label(QStringLiteral("VOICE TRACKS"), TextStyle{11, QFont::DemiBold},
        namedColor(NamedColor::secondaryLabel), this);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_add = new QToolButton(this);
    m_add->setAutoRaise(true);
    m_add->setIcon(SymbolIcons::icon(QStringLiteral("plus"), namedColor(NamedColor::secondaryLabel)));
    m_add->setToolTip(QStringLiteral("Add"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    connect(m_add, &QToolButton::clicked, &m_model, &VoiceTrackLibraryModel::startNewCategory);
    headerRow->addWidget(m_add);
    column->addLayout(headerRow);

    // The rows have a container and layout of their own, so rebuildRows() can empty it without
    // touching the header.
    m_rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rows);
    column->addStretch(1);

    // Both signals lead to a full rebuild because the counts and the highlight are handed to the
    // rows in their constructors.
    connect(&m_model, &VoiceTrackLibraryModel::libraryChanged, this, &VoiceTrackCategorySidebarView::rebuildRows);
    connect(&m_model, &VoiceTrackLibraryModel::selectedCategoryChanged, this, &VoiceTrackCategorySidebarView::rebuildRows);
    rebuildRows();
}

// The selection is captured by value because the row outlives the caller's locals. No value stands
// for all voice tracks.
void VoiceTrackCategorySidebarView::addRow(CustomCategorySidebarRow* row, const std::optional<QString>& selection)
{
    connect(row, &CustomCategorySidebarRow::clicked, &m_model, [this, selection] { m_model.setSelectedCategory(selection); });
    m_rowsLayout->addWidget(row);
}

void VoiceTrackCategorySidebarView::rebuildRows()
{
    // takeAt() gives null once the layout is empty, which ends the loop, and hands over each item,
    // which must then be deleted here.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because the deletion waits for the event loop; otherwise old and new
            // rows could show together.
            widget->hide();
            // A rebuild can start from the click of the very row being removed, so deleting it
            // directly would destroy the sender while its signal is still being delivered.
            widget->deleteLater();
        }
        // Deleting the layout item does not delete its widget, which is why the widget is dealt
        // with separately.
        delete item;
    }
    VoiceTrackManager* manager = m_model.manager();
    const std::optional<QString>& selected = m_model.selectedCategory();
    const QString uncategorized = VoiceTrackLibraryModel::uncategorizedName();
    // Without a manager the count is 0. The row is highlighted when the model has no selected
    // category.
    addRow(new VoiceTrackSidebarRow(QStringLiteral("All Voice Tracks"), namedColor(NamedColor::purple),
               QStringLiteral("square.grid.2x2"), manager ? int(manager->items().size()) : 0, !selected, m_rows),
        std::nullopt);
    m_rowsLayout->addWidget(makeInsetDivider(m_rows, 8, 4));
    // An empty selection never equals a name, so this row and the category rows stay plain while
    // all tracks are shown.
    addRow(new VoiceTrackSidebarRow(uncategorized, namedColor(NamedColor::secondaryLabel), QStringLiteral("tray"),
               m_model.uncategorizedCount(), selected == uncategorized, m_rows),
        uncategorized);
    const QList<VoiceTrackCategory> categories = manager ? manager->categories() : QList<VoiceTrackCategory>();
    // The heading appears only when at least one category follows it.
    if (!categories.isEmpty()) {
        auto* title = TypeScale::label(QStringLiteral("CATEGORIES"), TextStyle{10, QFont::DemiBold},
            namedColor(NamedColor::secondaryLabel), m_rows);
        title->setContentsMargins(16, 10, 16, 6);
        m_rowsLayout->addWidget(title);
    }
    for (const VoiceTrackCategory& category : categories) {
        auto* row = new VoiceTrackSidebarRow(category.name, m_model.categoryColor(category), category.iconSymbol,
            m_model.categoryCount(category.name), selected == category.name, m_rows);
        addRow(row, category.name);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The category is copied because the loop variable is gone by the time the menu opens. The
        // row pointer holds because the connection ends with the row that sends the signal.
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, category](const QPoint& at) {
            // The menu belongs to the view and not to the row, so a rebuild that removes the row
            // leaves an open menu alone.
            QMenu* menu = makeRowMenu(category, this);
            // popup() returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // The requested position is in the row's own coordinates.
            menu->popup(row->mapToGlobal(at));
        });
    }
    // Comes last, when the divider, heading and rows are all in the layout.
    CustomCategorySidebarRow::showAllIn(*m_rowsLayout);
}

QList<CustomCategorySidebarRow*> VoiceTrackCategorySidebarView::rows() const
{
    return CustomCategorySidebarRow::rowsIn(*m_rowsLayout);
}

// Both actions capture copies, since the menu can outlive the category passed in. Deletion needs
// only the name, which is the model's key for it. The menu does not delete itself on close unless
// the caller asks for that, as rebuildRows() does; otherwise it lives as long as its parent.
QMenu* VoiceTrackCategorySidebarView::makeRowMenu(const VoiceTrackCategory& category, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Edit Category"), this, [this, category] { m_model.beginEditCategory(category); });
    QAction* remove = menu->addAction(QStringLiteral("Delete Category"), this,
        [this, name = category.name] { m_model.deleteCategory(name); });
    remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)));
    return menu;
}

} // namespace kestovane
