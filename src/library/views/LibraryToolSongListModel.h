#pragma once

#include "library/Song.h"

#include <QAbstractListModel>

namespace kestovane {

// The songs of one health check, handed to the list in pages as it scrolls, so only rows that
// come near the view are ever built. Main thread only.
class LibraryToolSongListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;

    explicit LibraryToolSongListModel(QObject* parent = nullptr);

    void setSongs(QList<Song> songs);
    const QList<Song>& songs() const { return m_songs; }
    const Song& songAt(int row) const { return m_songs.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QList<Song> m_songs;
    int m_shown = 0;
};

} // namespace kestovane
