#include "shows/AutomationSongKeys.h"

#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationRuleState.h"

#include <algorithm>

namespace kestovane {

using namespace PlayoutAutomationScheduler;

namespace {

void addOnce(QVarLengthArray<int, 3>& ids, int id)
{
    if (!ids.contains(id)) {
        ids.append(id);
    }
}

} // namespace

AutomationSongKeys::AutomationSongKeys(const QList<Song>& songs, AutomationRuleState& state)
    : m_songs(songs)
    , m_state(state)
    , m_keys(std::size_t(songs.size()))
    , m_known(std::size_t(songs.size()), 0)
{
}

const AutomationSongKeys::Keys& AutomationSongKeys::of(qsizetype songIndex)
{
    Keys& keys = m_keys[std::size_t(songIndex)];
    if (m_known[std::size_t(songIndex)]) {
        return keys;
    }
    const Song& song = m_songs.at(songIndex);
    const QString titleKey = matchKey(song.title);
    keys.fileId = m_state.fileId(song.url);
    keys.titleKeyId = m_state.keyId(titleKey);
    const Credit& credit = creditOf(song.artist);
    keys.artistMatchKeyId = credit.matchKeyId;
    // An empty credit names no artist, but the title may still feature one.
    if (!song.artist.isEmpty()) {
        keys.artistKeyIds = credit.artistKeyIds;
    }
    if (const auto featured = featuredArtistOfMatchKey(titleKey)) {
        for (const QString& key : artistKeys(*featured)) {
            addOnce(keys.artistKeyIds, m_state.keyId(key));
        }
    }
    m_known[std::size_t(songIndex)] = 1;
    return keys;
}

const AutomationSongKeys::Credit& AutomationSongKeys::creditOf(const QString& artist)
{
    if (const auto known = m_credits.constFind(artist); known != m_credits.cend()) {
        return *known;
    }
    Credit credit;
    const QString key = matchKey(artist);
    credit.matchKeyId = m_state.keyId(key);
    for (const QString& artistKey : artistKeysOfMatchKey(key)) {
        credit.artistKeyIds.append(m_state.keyId(artistKey));
    }
    return *m_credits.insert(artist, credit);
}

} // namespace kestovane
