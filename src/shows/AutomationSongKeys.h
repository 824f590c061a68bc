#pragma once

#include "library/Song.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <utility>
#include <vector>

namespace kestovane {

class AutomationRuleState;

// The rule keys of the library's songs for one build, worked out once per song when the table is
// made and kept by song index: the title's match key and the artist keys (those of the credit and
// of the artist the title features), the artist keys as numbers of the build's rule state. Each
// distinct credit is split only once, since credits repeat across a library.
//
// The table also follows which songs' files are active and whose titles block: catchUp() applies
// what the rule state added since the last call, finding the songs of each new file or title
// through tables sorted by hash. A build thus tests every song of a pool with array reads only,
// and never looks all the library's files or titles up in a hash table.
// Main thread only; lives as long as one build.
class AutomationSongKeys {
public:
    struct Keys {
        QString titleKey;
        // The match key of the whole artist credit (for comparing with playlist tracks).
        int artistMatchKeyId = -1;
        QVarLengthArray<int, 3> artistKeyIds;
    };

    // `songs` and `state` must outlive this table.
    AutomationSongKeys(const QList<Song>& songs, AutomationRuleState& state);

    const Keys& of(qsizetype songIndex) const { return m_keys[std::size_t(songIndex)]; }
    const Song& song(qsizetype songIndex) const { return m_songs.at(songIndex); }
    const AutomationRuleState& state() const { return m_state; }

    // Brings the two flags below up to date with the rule state.
    void catchUp();
    bool isActiveFile(qsizetype songIndex) const { return m_activeFile[std::size_t(songIndex)]; }
    bool isRecentTitle(qsizetype songIndex) const { return m_recentTitle[std::size_t(songIndex)]; }

private:
    struct Credit {
        int matchKeyId = -1;
        QVarLengthArray<int, 3> artistKeyIds;
    };
    using HashIndex = std::vector<std::pair<size_t, qsizetype>>;

    const Credit& creditOf(const QString& artist);
    // Sets the flag of every song whose text (as `textOf` gives it) equals `text`.
    template <typename TextOf>
    void flagSongs(const HashIndex& index, const QString& text, std::vector<char>& flags, const TextOf& textOf);

    const QList<Song>& m_songs;
    AutomationRuleState& m_state;
    std::vector<Keys> m_keys;
    QHash<QString, Credit> m_credits;
    HashIndex m_byFile;
    HashIndex m_byTitle;
    std::vector<char> m_activeFile;
    std::vector<char> m_recentTitle;
    qsizetype m_filesSeen = 0;
    qsizetype m_titlesSeen = 0;
};

} // namespace kestovane
