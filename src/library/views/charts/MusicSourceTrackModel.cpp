/*
 * Serves the source list from a copy of the pane's filtered rows, while selection and tint are
 * read from the pane at the moment a view asks. Pane signals either replace the copy with a model
 * reset or announce that certain roles changed on all rows. Artwork is loaded lazily: the first
 * request for an image role creates a load, which is cached by song or track id and later reports
 * its image through dataChanged for the matching rows.
 */
#include "library/views/charts/MusicSourceTrackModel.h"

#include "library/views/charts/MusicSourceTexts.h"
#include "library/views/SongTableModel.h"
#include "platform/views/NamedColor.h"

#include <QImage>

namespace kestovane {

MusicSourceTrackModel::MusicSourceTrackModel(LibraryPaneModel& pane, QObject* parent)
    : QAbstractListModel(parent)
    , m_pane(pane)
    , m_rows(pane.filteredMusicSourceRows())
{
    connect(&pane, &LibraryPaneModel::musicSourceRowsChanged, this, &MusicSourceTrackModel::rowsChanged);
    // Selecting a track changes both the selected flag and the tint, while the two connections
    // below can affect only the tint, so views need not fetch anything else again.
    connect(&pane, &LibraryPaneModel::chartTrackSelectionChanged, this, [this] { allRowsChanged({SelectedRole, BackgroundTintRole}); });
    connect(&pane, &LibraryPaneModel::selectionChanged, this, [this] { allRowsChanged({BackgroundTintRole}); });
    connect(&pane, &LibraryPaneModel::bucketColorLookupChanged, this, [this] { allRowsChanged({BackgroundTintRole}); });
}

// The loads are created without a parent, so the two hashes own them and they must be deleted
// here.
MusicSourceTrackModel::~MusicSourceTrackModel()
{
    qDeleteAll(m_artwork);
    qDeleteAll(m_chartArtwork);
}

void MusicSourceTrackModel::rowsChanged()
{
    // The copy may change only between these two calls, so that views drop their old indexes
    // first. Cached loads survive the reset, and a track that returns keeps its image.
    beginResetModel();
    m_rows = m_pane.filteredMusicSourceRows();
    endResetModel();
}

void MusicSourceTrackModel::allRowsChanged(const QList<int>& roles)
{
    // With no rows the last index would be row -1, which is not a valid range to announce.
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
    }
}

int MusicSourceTrackModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

const LibraryPaneModel::MusicSourceRow* MusicSourceTrackModel::rowAt(int row) const
{
    // Null for a row out of range. The pointer leads into m_rows and is valid only until
    // rowsChanged replaces the list.
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

QString MusicSourceTrackModel::titleText(const LibraryPaneModel::MusicSourceRow& row)
{
    return row.song ? row.song->title : row.track.title;
}

QString MusicSourceTrackModel::artistText(const LibraryPaneModel::MusicSourceRow& row)
{
    return row.song ? row.song->artist : row.track.artist;
}

QString MusicSourceTrackModel::albumText(const LibraryPaneModel::MusicSourceRow& row)
{
    // The fallback works per field: a matched song without an album name shows the track's album,
    // and the text is empty when neither has one.
    if (row.song && row.song->albumName) {
        return *row.song->albumName;
    }
    return row.track.albumName.value_or(QString());
}

QString MusicSourceTrackModel::durationText(const LibraryPaneModel::MusicSourceRow& row)
{
    // The song's own text wins, then the track's milliseconds, then the placeholder, so the column
    // is not left blank for want of a value.
    if (row.song && row.song->duration) {
        return *row.song->duration;
    }
    return chartTrackDurationText(row.track).value_or(QStringLiteral("--:--"));
}

QVariant MusicSourceTrackModel::data(const QModelIndex& index, int role) const
{
    const LibraryPaneModel::MusicSourceRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row) {
        return {};
    }
    // Compared by track id and not by row number, so the highlight stays with its track when
    // filtering moves it to another row.
    const bool selected = m_pane.selectedChartTrackID() == row->track.id;
    switch (role) {
    case Qt::DisplayRole:
        return titleText(*row);
    case ArtistRole:
        return artistText(*row);
    case AlbumRole:
        return albumText(*row);
    case RankRole:
        return row->track.rank;
    case DurationTextRole:
        return durationText(*row);
    case MatchedRole:
        return row->song.has_value();
    case SelectedRole:
        return selected;
    case BackgroundTintRole:
        // The selection colour replaces the song's own tint; the two are not mixed.
        if (selected) {
            return namedColor(NamedColor::accent, 0.34);
        }
        return row->song ? SongTableModel::rowTint(*row->song, m_pane) : QColor();
    case ArtworkRole: {
        if (!row->song) {
            return QImage();
        }
        // Asking for the image is what starts the load. Until it finishes the view gets a null
        // image, and the later dataChanged makes it ask again.
        const std::optional<QImage>& image = artworkLoad(*row->song).image();
        return image ? *image : QImage();
    }
    case ArtworkURLRole:
        return row->track.artworkURL.value_or(QUrl());
    case ChartArtworkRole: {
        // Matched rows take their picture from ArtworkRole, so no cover is loaded for them.
        if (row->song) {
            return QImage();
        }
        const std::optional<QImage>& image = chartArtworkLoad(row->track).image();
        return image ? *image : QImage();
    }
    }
    return {};
}

ArtworkLoad& MusicSourceTrackModel::artworkLoad(const Song& song) const
{
    // The first lookup inserts a null pointer, and the reference lets the new load be stored
    // straight into that slot.
    ArtworkLoad*& load = m_artwork[song.id];
    if (!load) {
        load = new ArtworkLoad();
        const QUuid id = song.id;
        // Captures the id and looks the rows up when the image arrives, because they may have
        // moved or gone by then. The loop does not stop at the first hit, since several rows can
        // match the same song.
        connect(load, &ArtworkLoad::imageChanged, this, [this, id] {
            for (int row = 0; row < m_rows.size(); ++row) {
                if (m_rows.at(row).song && m_rows.at(row).song->id == id) {
                    emit const_cast<MusicSourceTrackModel*>(this)->dataChanged(index(row), index(row), {ArtworkRole});
                }
            }
        });
        load->setSource(song.albumArt, song.albumArtPath, song.id.toString(QUuid::WithoutBraces).toUpper());
    }
    return *load;
}

ChartArtworkLoad& MusicSourceTrackModel::chartArtworkLoad(const MusicChartTrack& track) const
{
    ChartArtworkLoad*& load = m_chartArtwork[track.id];
    if (!load) {
        load = new ChartArtworkLoad();
        const QString id = track.id;
        // Connected before setURL below, so a change signalled from within that call is not
        // missed.
        connect(load, &ChartArtworkLoad::imageChanged, this, [this, id] {
            for (int row = 0; row < m_rows.size(); ++row) {
                if (m_rows.at(row).track.id == id) {
                    emit const_cast<MusicSourceTrackModel*>(this)->dataChanged(index(row), index(row), {ChartArtworkRole});
                }
            }
        });
    }
    // Passed on at each request and not only on creation, so a cached load follows a track whose
    // cover address changed under the same id.
    load->setURL(track.artworkURL);
    return *load;
}

} // namespace kestovane
