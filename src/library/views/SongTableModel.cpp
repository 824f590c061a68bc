/*
 * Serves the pane's visible songs to a Qt table view without keeping rows of its own: each query
 * goes through songAt, which turns a row into a song ID and looks that ID up in the pane. The
 * pane's signals drive the refreshes: a new list or index resets the model, while selection,
 * colour and filter changes only announce new tints or headers. The one state held here is the
 * artwork cache, keyed by song ID, filled on the first ArtworkRole query and emptied at each
 * reset.
 */
#include "library/views/SongTableModel.h"

#include "library/LibrarySongIndex.h"
#include "platform/views/NamedColor.h"

#include <QMimeData>

namespace kestovane {

SongTableModel::SongTableModel(LibraryPaneModel& pane, QObject* parent)
    : QAbstractTableModel(parent)
    , m_pane(pane)
{
    connect(&pane, &LibraryPaneModel::visibleSongIDsChanged, this, &SongTableModel::reset);
    connect(&pane, &LibraryPaneModel::libraryIndexChanged, this, &SongTableModel::reset);
    // A selection change touches nothing but tints, so the rows stay and only that role is
    // announced. The row check matters because with no rows the bottom-right index would be built
    // from row -1.
    connect(&pane, &LibraryPaneModel::selectionChanged, this, [this] {
        if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), {BackgroundTintRole});
        }
    });
    connect(&pane, &LibraryPaneModel::bucketColorLookupChanged, this, [this] {
        if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), {BackgroundTintRole});
        }
    });
    connect(&pane, &LibraryPaneModel::filtersChanged, this, [this] { emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1); });
}

SongTableModel::~SongTableModel()
{
    qDeleteAll(m_artwork);
}

// The loads are deleted along with the rows, which also cuts their imageChanged connections, so a
// load from before the reset cannot announce a cell afterwards.
void SongTableModel::reset()
{
    beginResetModel();
    qDeleteAll(m_artwork);
    m_artwork.clear();
    endResetModel();
}

int SongTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_pane.visibleSongIDs().size());
}

int SongTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

// Gives nothing for a row out of range and for an ID the pane can't resolve; data and mimeData
// rely on this instead of checking rows themselves. The song is returned as a copy.
std::optional<Song> SongTableModel::songAt(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    const Song* found = m_pane.findSong(m_pane.visibleSongIDs().at(row));
    return found ? std::optional<Song>(*found) : std::nullopt;
}

// Creates the load on first request and returns the cached one after that. Loads have no QObject
// parent, so reset and the destructor must delete them.
ArtworkLoad& SongTableModel::artworkLoad(const Song& song) const
{
    ArtworkLoad*& load = m_artwork[song.id];
    if (!load) {
        load = new ArtworkLoad();
        const QUuid id = song.id;
        // The slot captures the ID, not the row, and looks the row up when the image arrives; a
        // song no longer visible is skipped. Connecting before setSource also catches a change
        // signalled during that call.
        connect(load, &ArtworkLoad::imageChanged, this, [this, id] {
            const auto row = m_pane.visibleSongIndexLookup().constFind(id);
            if (row != m_pane.visibleSongIndexLookup().constEnd()) {
                const QModelIndex cell = index(*row, songColumn);
                emit const_cast<SongTableModel*>(this)->dataChanged(cell, cell, {ArtworkRole});
            }
        });
        load->setSource(song.albumArt, song.albumArtPath, song.id.toString(QUuid::WithoutBraces).toUpper());
    }
    return *load;
}

// Selection wins over the folder colour, and the cursor's stronger accent applies only if that
// song is also in the selected set.
QColor SongTableModel::rowTint(const Song& song, const LibraryPaneModel& pane)
{
    if (pane.selectedSongIDs().contains(song.id)) {
        return namedColor(NamedColor::accent, pane.selectedSongID() == song.id ? 0.44 : 0.28);
    }
    if (song.customBucket) {
        const QString key = foldedLibraryKey(*song.customBucket);
        const auto color = pane.bucketColorLookup().constFind(key);
        if (!key.isEmpty() && color != pane.bucketColorLookup().constEnd()) {
            QColor tint = *color;
            // Scales the colour's own opacity instead of replacing it: a folder colour with alpha
            // 0.5 ends up at 0.11.
            tint.setAlphaF(tint.alphaF() * 0.22f);
            return tint;
        }
    }
    return {};
}

QVariant SongTableModel::data(const QModelIndex& index, int role) const
{
    const std::optional<Song> song = songAt(index.row());
    if (!song) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case songColumn:
            return song->title;
        case albumColumn:
            return song->albumName.value_or(QString());
        case genreColumn:
            return song->genreCategoryTitle();
        case durationColumn:
            return song->duration.value_or(QStringLiteral("--:--"));
        }
        return {};
    case Qt::TextAlignmentRole:
        return int((index.column() == durationColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case SongIDRole:
        return song->id;
    case ArtistRole:
        return song->artist;
    case SecondaryGenreRole:
        // The second line stays empty when it would repeat the first, as when the genre text and
        // the category title are both "Rock".
        if (song->genre && !song->genre->isEmpty() && *song->genre != song->genreCategoryTitle()) {
            return *song->genre;
        }
        return QString();
    case BackgroundTintRole:
        return rowTint(*song, m_pane);
    case ArtworkRole: {
        const std::optional<QImage>& image = artworkLoad(*song).image();
        return image ? *image : QImage();
    }
    }
    return {};
}

std::optional<LibrarySortOption> SongTableModel::sortOption(Column column)
{
    switch (column) {
    case songColumn:
        return LibrarySortOption::title;
    case albumColumn:
        return LibrarySortOption::album;
    case genreColumn:
        return LibrarySortOption::genre;
    case durationColumn:
        return LibrarySortOption::duration;
    case columnCount_:
        break;
    }
    return std::nullopt;
}

QString SongTableModel::headerTitle(Column column)
{
    switch (column) {
    case songColumn:
        return QStringLiteral("Song");
    case albumColumn:
        return QStringLiteral("Album");
    case genreColumn:
        return QStringLiteral("Genre");
    case durationColumn:
    case columnCount_:
        break;
    }
    return QStringLiteral("Duration");
}

QVariant SongTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) {
        return {};
    }
    const auto column = Column(section);
    if (role == Qt::DisplayRole) {
        QString title = headerTitle(column);
        // A column without a sort option yields an empty optional, which equals no sort, so it
        // gets no arrow.
        if (sortOption(column) == m_pane.selectedSort()) {
            title += m_pane.sortAscending() ? QStringLiteral("  \u2191") : QStringLiteral("  \u2193");
        }
        return title;
    }
    if (role == Qt::TextAlignmentRole) {
        return int((column == durationColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

// Rows are not selectable for Qt, since selection belongs to the pane and shows up through
// BackgroundTintRole.
Qt::ItemFlags SongTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QStringList SongTableModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

// Only the first index counts, so the drag starts from that row's song. The caller takes ownership
// of the result; on null the view starts no drag.
QMimeData* SongTableModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty()) {
        return nullptr;
    }
    const std::optional<Song> song = songAt(indexes.first().row());
    if (!song) {
        return nullptr;
    }
    return m_pane.makeSongDragMimeData(*song).release();
}

} // namespace kestovane
