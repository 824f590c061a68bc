/*
 * Serves the library model's filtered takes to a table view without keeping a copy of them: rows,
 * texts and colours are read from that model whenever the view asks. Its signals drive the view: a
 * changed list resets everything, while a changed selection or hover only announces new fill
 * colours. Data lookups go through trackAt, which checks the row against the current list.
 */
#include "library/views/voicetracks/VoiceTrackTableModel.h"

#include "library/views/voicetracks/VoiceTrackLibraryModel.h"
#include "platform/views/NamedColor.h"
#include "playout/DurationText.h"

namespace kestovane {

VoiceTrackTableModel::VoiceTrackTableModel(VoiceTrackLibraryModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model)
{
    // Nothing stands between the two calls because the rows live in the library model; the pair
    // makes views drop their indexes and read again.
    connect(&m_model, &VoiceTrackLibraryModel::filteredTracksChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&m_model, &VoiceTrackLibraryModel::selectionChanged, this, &VoiceTrackTableModel::repaintRows);
    connect(&m_model, &VoiceTrackLibraryModel::hoveredTrackChanged, this, &VoiceTrackTableModel::repaintRows);
}

void VoiceTrackTableModel::repaintRows()
{
    if (rowCount() > 0) {
        // Naming the one role tells views that texts and sizes still hold. An empty table is
        // skipped since it has no valid corner indexes to send.
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), {SelectionFillRole});
    }
}

int VoiceTrackTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows, as Qt expects of a flat table.
    return parent.isValid() ? 0 : int(m_model.filteredTracks().size());
}

int VoiceTrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

std::optional<VoiceTrackItem> VoiceTrackTableModel::trackAt(int row) const
{
    if (row < 0 || row >= m_model.filteredTracks().size()) {
        return std::nullopt;
    }
    return m_model.filteredTracks().at(row);
}

QVariant VoiceTrackTableModel::data(const QModelIndex& index, int role) const
{
    const std::optional<VoiceTrackItem> track = index.isValid() ? trackAt(index.row()) : std::nullopt;
    if (!track) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case titleColumn:
            return track->title;
        case categoryColumn:
            return track->categoryDisplayName();
        case lengthColumn:
            return formatPlaybackTime(track->trimmedLengthSeconds());
        case createdColumn:
            return m_dates.text(*track);
        case columnCount_:
            break;
        }
        return {};
    case Qt::ToolTipRole:
        return index.column() == titleColumn ? QVariant(track->title) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((index.column() == lengthColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case TrackIDRole:
        return track->id;
    case CategoryColorRole:
        return m_model.trackColor(*track);
    case SelectionFillRole: {
        // Selection is tested before hover, so a take that is both keeps its 0.3 or 0.2 fill and
        // never drops to 0.04.
        if (m_model.selectedIDs().contains(track->id)) {
            QColor fill = m_model.trackColor(*track);
            fill.setAlphaF(m_model.selectedID() == track->id ? 0.3f : 0.2f);
            return fill;
        }
        if (m_model.hoveredID() == track->id) {
            return namedColor(NamedColor::primaryLabel, 0.04);
        }
        return QColor();
    }
    default:
        return {};
    }
}

QVariant VoiceTrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // The order must follow Column, as the section indexes this array directly; the range
        // check above keeps it within the four entries.
        static const char* const titles[] = {"TITLE", "CATEGORY", "LENGTH", "CREATED"};
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            Qt::Alignment((section == lengthColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags VoiceTrackTableModel::flags(const QModelIndex& index) const
{
    // Rows are not selectable for Qt: the selection is kept in the library model and drawn through
    // SelectionFillRole.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace kestovane
