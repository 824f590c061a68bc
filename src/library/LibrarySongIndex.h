#pragma once

#include "library/LibrarySortOption.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThreadPool;

namespace kestovane {

struct Song;

// The prepared search and sort record of one song: its texts folded once, so that a search or a
// sort compares plain text and never folds per keystroke.
struct LibrarySongIndex {
    QUuid id;
    QString artistKey;
    QString albumKey; // empty without an album
    QString genreKey; // empty without a genre
    QString normalizedGenre; // the genre category's title, not folded ("Hip-Hop")
    double durationSeconds = 0; // 0 when absent, negative or not a number
    std::optional<QString> customBucketKey; // absent without a folder or when it folds to nothing
    std::optional<QDateTime> importedAt;
    QString genreTitleKey; // the genre category's title folded
    QString searchBlob; // searchComponents() joined by U+001F, the title key first
    qsizetype titleKeyLength = 0;

    // The title folded: the start of the search blob, not a text of its own, since titles seldom
    // repeat and a large library would hold each one twice.
    QStringView titleKey() const { return QStringView(searchBlob).first(titleKeyLength); }

    // Title, artist, album, genre and category title keys, always five. Made when asked for: a
    // list kept per song would cost a large library an allocation each for a rare search.
    QStringList searchComponents() const
    {
        return {titleKey().toString(), artistKey, albumKey, genreKey, genreTitleKey};
    }
};

// The library's folding of every key: case and diacritics folded in the current locale (width
// kept), trimmed of white space and line breaks, lower-cased. ' Élan VITAL ' gives 'elan vital'.
// Any thread.
QString foldedLibraryKey(const QString& text);

// Any thread; reads only the song.
LibrarySongIndex makeLibrarySongIndex(const Song& song);
// The records of all the songs, in their order, made a few thousand at a time on the thread pool
// (a large library's keys take a good part of a second on one core): `pool`, or the application's
// shared pool when none is given. Any thread.
QList<LibrarySongIndex> makeLibrarySongIndexes(const QList<Song>& songs, QThreadPool* pool = nullptr);

// Whether `lhs` sorts before `rhs`: by the option's key (durations first for `duration`), then by
// title; the direction reverses both. Keys compare by code point, without locale.
bool libraryIndexPrecedes(const LibrarySongIndex& lhs, const LibrarySongIndex& rhs, LibrarySortOption option,
    bool ascending);

// One published search index: the records in library order, and the stable order of the records
// for each sort option and direction, worked out once on first use. The stable sort of a filtered
// list is the filtered stable order, so a keystroke filters in sorted order and never sorts.
// Immutable once built apart from those orders, which are safe to ask for from any thread.
class LibrarySongIndexSnapshot {
public:
    explicit LibrarySongIndexSnapshot(QList<LibrarySongIndex> records);

    const QList<LibrarySongIndex>& records() const { return m_records; }
    // Positions in records(), stably sorted by libraryIndexPrecedes.
    const std::vector<int>& order(LibrarySortOption option, bool ascending) const;

private:
    static constexpr std::size_t kOrderCount = 10;
    QList<LibrarySongIndex> m_records;
    mutable std::array<std::once_flag, kOrderCount> m_orderOnce;
    mutable std::array<std::vector<int>, kOrderCount> m_orders;
};

using SharedLibrarySongIndex = std::shared_ptr<const LibrarySongIndexSnapshot>;

} // namespace kestovane
