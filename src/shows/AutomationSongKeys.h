#pragma once

#include "shows/AutomationLibraryKeys.h"

#include <QList>

#include <memory>
#include <vector>

namespace kestovane {

class AutomationRuleState;

// One build's view of the library's songs under its rule state: the shared key table of the
// library (made once per library change, never changed by a build) and this build's own flags and
// counts by song and by artist key: which songs' files are active, whose titles block, which
// artist keys block and how often each counted in the last hour.
//
// catchUp() applies what the rule state added since the last call, finding the songs of each new
// file or title through the table's hash indices and each new artist key through its numbering. A
// build thus tests every song of a pool with array reads only, and never looks all the library's
// files, titles or artists up in a hash table. Main thread only; lives as long as one build.
class AutomationSongKeys {
public:
    using Keys = AutomationLibraryKeys::Keys;

    // `state` must outlive this view.
    AutomationSongKeys(std::shared_ptr<const AutomationLibraryKeys> library, const AutomationRuleState& state);
    // The same with a table made here for `songs`.
    AutomationSongKeys(const QList<Song>& songs, const AutomationRuleState& state);

    const AutomationLibraryKeys& library() const { return *m_library; }
    const Keys& of(qsizetype songIndex) const { return m_library->of(songIndex); }
    const Song& song(qsizetype songIndex) const { return m_library->song(songIndex); }
    const AutomationRuleState& state() const { return m_state; }

    // Brings the flags and counts below up to date with the rule state.
    void catchUp();
    bool isActiveFile(qsizetype songIndex) const { return m_activeFile[std::size_t(songIndex)]; }
    bool isRecentTitle(qsizetype songIndex) const { return m_recentTitle[std::size_t(songIndex)]; }
    // By the table's numbers of artist keys (Keys::artistKeyIds).
    bool isRecentArtist(int keyId) const { return m_recentArtist[std::size_t(keyId)]; }
    int artistHourCount(int keyId) const { return m_artistHourCount[std::size_t(keyId)]; }

private:
    std::shared_ptr<const AutomationLibraryKeys> m_library;
    const AutomationRuleState& m_state;
    std::vector<char> m_activeFile;
    std::vector<char> m_recentTitle;
    std::vector<char> m_recentArtist;
    std::vector<int> m_artistHourCount;
    qsizetype m_filesSeen = 0;
    qsizetype m_titlesSeen = 0;
    qsizetype m_artistsSeen = 0;
    qsizetype m_countsSeen = 0;
};

} // namespace kestovane
