#pragma once

#include "library/Song.h"
#include "platform/foundation/Cancellation.h"
#include "shows/InternedTexts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kestovane {

// The rule keys of one library's songs, worked out once per song and kept by song index: the
// title's match key and the artist keys (those of the credit and of the artist the title
// features), the artist keys as numbers of this table. Each distinct credit is split only once,
// since credits repeat across a library. Songs are also found by file and by title key through
// tables sorted by hash.
//
// Working these keys out costs far more than a build's rule checks, so the table is made once per
// library change and shared by every build over that library (AutomationSongKeys follows one
// build's rules over it). It holds the songs it was made from, so a table is never taken for a
// library it does not describe (describes()). Making it reads only those songs, and the songs are
// split over the worker pool; read-only once made: any thread may make or read it.
class AutomationLibraryKeys {
public:
    struct Keys {
        QString titleKey;
        // The match key of the whole artist credit (for comparing with playlist tracks).
        int artistMatchKeyId = -1;
        QVarLengthArray<int, 3> artistKeyIds;
    };

    explicit AutomationLibraryKeys(QList<Song> songs);
    // The table, or none when `cancellation` is cancelled before it is done (it then stops early).
    static std::shared_ptr<const AutomationLibraryKeys> made(QList<Song> songs, const Cancellation& cancellation);

    // Whether these are exactly the songs the table was made from (the same list, unchanged).
    bool describes(const QList<Song>& songs) const { return areSameList(m_songs, songs); }
    // Whether two lists are copies of one list that neither has changed since.
    static bool areSameList(const QList<Song>& one, const QList<Song>& other);

    const QList<Song>& songs() const { return m_songs; }
    const Song& song(qsizetype songIndex) const { return m_songs.at(songIndex); }
    const Keys& of(qsizetype songIndex) const { return m_keys[std::size_t(songIndex)]; }

    // The number of an artist key or credit match key of some song, or -1 when no song has it.
    int keyIdOf(const QString& key) const { return m_keyIds.find(key); }
    const QString& keyText(int keyId) const { return m_keyIds.text(keyId); }
    int keyCount() const { return m_keyIds.size(); }

    // Calls `found` with the index of every song whose file has this key (fileKey) or whose title
    // has this match key.
    template <typename Found>
    void forEachSongWithFile(const QString& fileKey, const Found& found) const
    {
        forEachSongWith(m_byFile, fileKey, [this](qsizetype index) { return fileKeyOf(index); }, found);
    }
    template <typename Found>
    void forEachSongWithTitleKey(const QString& titleKey, const Found& found) const
    {
        forEachSongWith(m_byTitle, titleKey, [this](qsizetype index) { return of(index).titleKey; }, found);
    }

private:
    struct Credit {
        int matchKeyId = -1;
        QVarLengthArray<int, 3> artistKeyIds;
    };
    using HashIndex = std::vector<std::pair<size_t, qsizetype>>;

    AutomationLibraryKeys(QList<Song> songs, const Cancellation* cancellation);
    void fill(const Cancellation* cancellation);
    QString fileKeyOf(qsizetype songIndex) const;
    template <typename TextOf, typename Found>
    static void forEachSongWith(const HashIndex& index, const QString& text, const TextOf& textOf, const Found& found);

    QList<Song> m_songs;
    std::vector<Keys> m_keys;
    InternedTexts m_keyIds;
    HashIndex m_byFile;
    HashIndex m_byTitle;
};

template <typename TextOf, typename Found>
void AutomationLibraryKeys::forEachSongWith(const HashIndex& index, const QString& text, const TextOf& textOf,
    const Found& found)
{
    const size_t hash = qHash(text);
    auto entry = std::lower_bound(index.cbegin(), index.cend(), std::pair<size_t, qsizetype>(hash, 0));
    for (; entry != index.cend() && entry->first == hash; ++entry) {
        if (textOf(entry->second) == text) {
            found(entry->second);
        }
    }
}

} // namespace kestovane
