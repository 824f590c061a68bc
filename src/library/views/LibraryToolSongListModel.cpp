/*
 * Feeds a song list to a Qt view page by page. All songs are held from the start, but only the
 * first m_shown count as rows, and the view raises that number through canFetchMore and fetchMore.
 */
#include "library/views/LibraryToolSongListModel.h"

#include "library/views/LibraryToolSongRow.h"

#include <QSize>

namespace kestovane {

LibraryToolSongListModel::LibraryToolSongListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void LibraryToolSongListModel::setSongs(QList<Song> songs)
{
    beginResetModel();
    m_songs = std::move(songs);
    // A new list starts again at one page, or fewer rows if it is shorter.
    m_shown = int(std::min<qsizetype>(m_songs.size(), kPageSize));
    endResetModel();
}

int LibraryToolSongListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant LibraryToolSongListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // The row widget shows the song; the list only needs the row's height.
    if (role == Qt::SizeHintRole) {
        return QSize(0, LibraryToolSongRow::kHeight + 1); // the row and its divider
    }
    if (role == Qt::AccessibleTextRole) {
        return m_songs.at(index.row()).title;
    }
    return {};
}

bool LibraryToolSongListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_shown < m_songs.size();
}

void LibraryToolSongListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    // With 95 songs the row count goes 40, 80, 95. The inserted range is inclusive, hence the -1,
    // and must be announced before m_shown changes.
    const int more = int(std::min<qsizetype>(m_songs.size() - m_shown, kPageSize));
    beginInsertRows({}, m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

} // namespace kestovane
