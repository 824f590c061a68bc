/*
 * Presents the library model's visible segues as list rows and assembles the data for each card.
 * Rows, selection and preview state are read from the library model on demand; the artwork loads
 * are the one thing held here. card() starts a load when it first needs an image, and the load's
 * later signal reports that row as changed so that the card is asked for again.
 */
#include "library/views/SavedSegueListModel.h"

#include "library/views/ArtworkLoad.h"
#include "library/views/SavedSegueDetails.h"
#include "library/views/SavedSeguesLibraryModel.h"

namespace kestovane {
namespace {

constexpr int kThumbnailCount = 3;

} // namespace

QString SavedSegueListModel::Card::chainText() const
{
    QStringList titles;
    for (const Chip& chip : chain) {
        titles.append(chip.title);
    }
    return titles.join(QStringLiteral(" › "));
}

SavedSegueListModel::SavedSegueListModel(SavedSeguesLibraryModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
{
    // The rows live in the library model, so nothing needs to happen between the two calls.
    connect(&m_model, &SavedSeguesLibraryModel::visibleSeguesChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&m_model, &SavedSeguesLibraryModel::storeChanged, this, [this] {
        // Records may have new items: their thumbnails load again.
        qDeleteAll(m_artwork);
        // The loads are deleted by now; a pointer left in the hash would be handed out again by
        // artworkLoad().
        m_artwork.clear();
    });
    connect(&m_model, &SavedSeguesLibraryModel::selectionChanged, this, &SavedSegueListModel::repaintAll);
    connect(&m_model, &SavedSeguesLibraryModel::lengthsChanged, this, &SavedSegueListModel::repaintAll);
}

SavedSegueListModel::~SavedSegueListModel()
{
    // The loads are created without a parent, so the hash owns them.
    qDeleteAll(m_artwork);
}

void SavedSegueListModel::repaintAll()
{
    // With no rows, index(rowCount() - 1) would be an invalid index.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}

int SavedSegueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_model.visibleCount();
}

QVariant SavedSegueListModel::data(const QModelIndex& index, int role) const
{
    // Runs before visibleSegue(), so a stale row or one with a parent never reaches the library
    // model.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SavedSegueRecord& record = m_model.visibleSegue(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return record.name;
    case RecordIDRole:
        return record.id;
    case SelectedRole:
        return m_model.selectedID() == record.id;
    default:
        return {};
    }
}

Qt::ItemFlags SavedSegueListModel::flags(const QModelIndex& index) const
{
    // Rows are not Qt-selectable: the selection is the library model's selectedID().
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

// The row is not checked here and must be below rowCount().
SavedSegueListModel::Card SavedSegueListModel::card(int row) const
{
    const SavedSegueRecord& record = m_model.visibleSegue(row);
    Card card;
    card.id = record.id;
    card.name = record.name;
    card.primary = SavedSegueCategories::primary(record);
    card.isSelected = m_model.selectedID() == record.id;
    card.isPreviewing = card.isSelected && m_model.isPreviewing();
    for (int k = 0; k < record.items.size(); ++k) {
        const ShowSnapshotItem& item = record.items.at(k);
        const QString symbol = SavedSegueDetails::itemKindSymbol(item);
        const QColor color = SavedSegueDetails::itemKindColor(item);
        card.chain.append({symbol, item.title, color});
        if (k >= kThumbnailCount) {
            // Goes on instead of stopping, because the chain needs the remaining items: five items
            // give five chips and three thumbnails.
            continue;
        }
        Card::Thumbnail thumbnail{item.albumArt || item.albumArtPath, std::nullopt, symbol, color};
        if (thumbnail.hasArtwork) {
            thumbnail.image = artworkLoad(record.id, item, SavedSegueDetails::thumbnailCacheKey(record, k)).image();
        }
        card.thumbnails.append(thumbnail);
    }
    card.tags = m_model.detailTags(record);
    return card;
}

ArtworkLoad& SavedSegueListModel::artworkLoad(const QUuid& recordID, const ShowSnapshotItem& item, const QString& cacheKey) const
{
    // A reference into the hash: a missing key is inserted as null, and the assignment below fills
    // that slot.
    ArtworkLoad*& load = m_artwork[cacheKey];
    if (!load) {
        load = new ArtworkLoad();
        connect(load, &ArtworkLoad::imageChanged, this, [this, recordID] {
            // The row is looked up when the image arrives, since filtering may have moved the
            // record or hidden it since.
            const int row = m_model.visibleRowOf(recordID);
            if (row >= 0) {
                emit const_cast<SavedSegueListModel*>(this)->dataChanged(index(row), index(row));
            }
        });
        // Called after connecting, so a change signalled during the call is not missed.
        load->setSource(item.albumArt, item.albumArtPath, cacheKey);
    }
    return *load;
}

} // namespace kestovane
