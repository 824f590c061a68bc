/*
 * Presents the library model's visible carts as a Qt table without storing any rows. Reads go back
 * to the library model, whose signals become a full reset when the list changes and a repaint when
 * selection or hover does. Besides texts, the data roles carry the identifier and colours of a
 * cart, and a drag is packed by the library model.
 */
#include "imaging/views/ImagingCartTableModel.h"

#include "imaging/ImagingNames.h"
#include "imaging/views/ImagingLibraryModel.h"
#include "platform/views/NamedColor.h"

#include <QMimeData>

namespace kestovane {

ImagingCartTableModel::ImagingCartTableModel(ImagingLibraryModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model)
{
    connect(&m_model, &ImagingLibraryModel::visibleItemsChanged, this, [this] {
        // Nothing is updated between the two calls because no rows are kept here; the pair makes
        // views discard their indexes and read again.
        beginResetModel();
        endResetModel();
    });
    connect(&m_model, &ImagingLibraryModel::selectionChanged, this, &ImagingCartTableModel::repaintRows);
    connect(&m_model, &ImagingLibraryModel::hoveredItemChanged, this, &ImagingCartTableModel::repaintRows);
}

void ImagingCartTableModel::repaintRows()
{
    // An empty table has no last row, so the second index would be invalid. With 3 rows the signal
    // spans (0, 0) to (2, 3).
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), {SelectionFillRole});
    }
}

int ImagingCartTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_model.visibleItems().size());
}

int ImagingCartTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

std::optional<ImagingItem> ImagingCartTableModel::cartAt(int row) const
{
    if (row < 0 || row >= m_model.visibleItems().size()) {
        return std::nullopt;
    }
    return m_model.visibleItems().at(row);
}

QVariant ImagingCartTableModel::data(const QModelIndex& index, int role) const
{
    const std::optional<ImagingItem> cart = index.isValid() ? cartAt(index.row()) : std::nullopt;
    if (!cart) {
        return {};
    }
    const bool categoryChosen = m_model.selectedCategory().has_value();
    switch (role) {
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case titleColumn:
            return cart->title;
        case typeColumn:
            return categoryChosen ? QString() : displayName(cart->type);
        case categoryColumn:
            return categoryChosen ? QString() : imagingCategoryName(*cart);
        case durationColumn:
            return cart->duration.value_or(QStringLiteral("--:--"));
        case columnCount_:
            break;
        }
        return {};
    case Qt::ToolTipRole:
        return index.column() == titleColumn ? QVariant(cart->title) : QVariant();
    case CartIDRole:
        return cart->id;
    case CategoryColorRole:
        return m_model.cartCategoryColor(*cart).value_or(QColor());
    case SelectionFillRole: {
        // Selection is tested before hover, so a selected row under the pointer keeps its
        // selection fill. The cart that is selectedItemID gets opacity 0.3, the other selected
        // ones 0.2; a cart without a category colour uses the accent.
        if (m_model.selectedItemIDs().contains(cart->id)) {
            QColor fill = m_model.cartCategoryColor(*cart).value_or(namedColor(NamedColor::accent));
            fill.setAlphaF(m_model.selectedItemID() == cart->id ? 0.3f : 0.2f);
            return fill;
        }
        if (m_model.hoveredItemID() == cart->id) {
            return namedColor(NamedColor::primaryLabel, 0.04);
        }
        return QColor();
    }
    default:
        return {};
    }
}

QVariant ImagingCartTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // Must stay in the order of Column, whose values index it.
        static const char* const titles[] = {"TITLE", "TYPE", "CATEGORY", "DURATION"};
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            Qt::Alignment((section == durationColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags ImagingCartTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Rows are not selectable for Qt: selection lives in the library model and is shown through
    // SelectionFillRole.
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList ImagingCartTableModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* ImagingCartTableModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty()) {
        return nullptr;
    }
    // The first index decides which cart is dragged; the cells of one row all lead to the same
    // cart. Release passes ownership to the caller, as Qt expects, and a null result starts no
    // drag in Qt's item views.
    const std::optional<ImagingItem> cart = cartAt(indexes.first().row());
    return cart ? m_model.makeDragMimeData(*cart).release() : nullptr;
}

} // namespace kestovane
