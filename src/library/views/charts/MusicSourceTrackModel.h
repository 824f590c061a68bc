#pragma once

#include "library/views/ArtworkLoad.h"
#include "library/views/charts/ChartArtworkCell.h"
#include "library/views/LibraryPaneModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QUuid>

namespace kestovane {

// The rows of the chart or playlist the music tab shows (the pane's filtered source rows), one
// list item each; a matched row speaks for its library song. Main thread only.
class MusicSourceTrackModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ArtistRole = Qt::UserRole + 1,
        AlbumRole,
        RankRole, // qint64
        DurationTextRole,
        MatchedRole, // bool
        SelectedRole, // bool: the highlighted row
        BackgroundTintRole, // QColor, invalid for none
        ArtworkRole, // QImage of the matched song, null while loading or without one
        ArtworkURLRole, // QUrl of the track's cover, invalid without one
        ChartArtworkRole, // QImage of the track's cover (rows without a song), null until loaded
    };

    explicit MusicSourceTrackModel(LibraryPaneModel& pane, QObject* parent = nullptr);
    ~MusicSourceTrackModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const LibraryPaneModel::MusicSourceRow* rowAt(int row) const;

    // Values of a row as the list shows them.
    static QString titleText(const LibraryPaneModel::MusicSourceRow& row);
    static QString artistText(const LibraryPaneModel::MusicSourceRow& row);
    static QString albumText(const LibraryPaneModel::MusicSourceRow& row);
    static QString durationText(const LibraryPaneModel::MusicSourceRow& row);

private:
    ArtworkLoad& artworkLoad(const Song& song) const;
    ChartArtworkLoad& chartArtworkLoad(const MusicChartTrack& track) const;
    void rowsChanged();
    void allRowsChanged(const QList<int>& roles);

    LibraryPaneModel& m_pane;
    QList<LibraryPaneModel::MusicSourceRow> m_rows;
    mutable QHash<QUuid, ArtworkLoad*> m_artwork;
    // By row id: the covers of the rows without a library song.
    mutable QHash<QString, ChartArtworkLoad*> m_chartArtwork;
};

} // namespace kestovane
