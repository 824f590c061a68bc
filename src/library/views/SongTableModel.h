#pragma once

#include "library/views/ArtworkLoad.h"
#include "library/views/LibraryPaneModel.h"

#include <QAbstractTableModel>
#include <QHash>

#include <memory>

namespace kestovane {

// The music table's rows: the pane's visible songs, read through its song lookup, in four columns
// (Song, Album, Genre, Duration). Reset at every publication of the visible list; a row's
// thumbnail is loaded when the row is first painted. Main thread only.
class SongTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { songColumn, albumColumn, genreColumn, durationColumn, columnCount_ };
    enum Role {
        SongIDRole = Qt::UserRole + 1,
        ArtistRole,
        SecondaryGenreRole, // the genre text under the category title, when it differs
        BackgroundTintRole, // QColor: selection or folder tint, invalid when clear
        ArtworkRole, // QImage, null while loading or without artwork
    };

    explicit SongTableModel(LibraryPaneModel& pane, QObject* parent = nullptr);
    ~SongTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The header title with the sort arrow of the current sort ("Song ↑").
    static QString headerTitle(Column column);
    static std::optional<LibrarySortOption> sortOption(Column column);
    // The tint of a row: accent at 0.44 for the cursor, 0.28 for other selected songs, the folder
    // colour at 0.22, else none.
    static QColor rowTint(const Song& song, const LibraryPaneModel& pane);

    std::optional<Song> songAt(int row) const;

private:
    void reset();
    ArtworkLoad& artworkLoad(const Song& song) const;

    LibraryPaneModel& m_pane;
    mutable QHash<QUuid, ArtworkLoad*> m_artwork;
};

} // namespace kestovane
