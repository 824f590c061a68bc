#pragma once

#include "library/Song.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <vector>

namespace kestovane {

class AutomationRuleState;

// The rule keys of the library's songs for one build, looked up once per song (on first need)
// and kept by song index: the song's file, its title match key and its artist keys (those of its
// artist and of the artist its title features), as numbers of the build's rule state. Artist
// credits repeat across a library, so each distinct credit is split only once.
// Main thread only; lives as long as one build.
class AutomationSongKeys {
public:
    struct Keys {
        int fileId = -1;
        int titleKeyId = -1;
        // The match key of the whole artist credit (for comparing with playlist tracks).
        int artistMatchKeyId = -1;
        QVarLengthArray<int, 3> artistKeyIds;
    };

    // `songs` and `state` must outlive this table.
    AutomationSongKeys(const QList<Song>& songs, AutomationRuleState& state);

    const Keys& of(qsizetype songIndex);
    const Song& song(qsizetype songIndex) const { return m_songs.at(songIndex); }
    const QList<Song>& songs() const { return m_songs; }
    AutomationRuleState& state() { return m_state; }

private:
    struct Credit {
        int matchKeyId = -1;
        QVarLengthArray<int, 3> artistKeyIds;
    };
    const Credit& creditOf(const QString& artist);

    const QList<Song>& m_songs;
    AutomationRuleState& m_state;
    std::vector<Keys> m_keys;
    std::vector<char> m_known;
    QHash<QString, Credit> m_credits;
};

} // namespace kestovane
