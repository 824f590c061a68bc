#include "shows/AutomationSongKeys.h"

#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationRuleState.h"

#include <algorithm>

namespace kestovane {

using namespace PlayoutAutomationScheduler;

AutomationSongKeys::AutomationSongKeys(const QList<Song>& songs, AutomationRuleState& state)
    : m_songs(songs)
    , m_state(state)
    , m_keys(std::size_t(songs.size()))
    , m_activeFile(std::size_t(songs.size()), 0)
    , m_recentTitle(std::size_t(songs.size()), 0)
{
    m_byFile.reserve(std::size_t(songs.size()));
    m_byTitle.reserve(std::size_t(songs.size()));
    for (qsizetype index = 0; index < songs.size(); ++index) {
        const Song& song = songs.at(index);
        Keys& keys = m_keys[std::size_t(index)];
        keys.titleKey = matchKey(song.title);
        const Credit& credit = creditOf(song.artist);
        keys.artistMatchKeyId = credit.matchKeyId;
        // An empty credit names no artist, but the title may still feature one.
        if (!song.artist.isEmpty()) {
            keys.artistKeyIds = credit.artistKeyIds;
        }
        if (const auto featured = featuredArtistOfMatchKey(keys.titleKey)) {
            for (const QString& key : artistKeys(*featured)) {
                const int id = m_state.keyId(key);
                if (!keys.artistKeyIds.contains(id)) {
                    keys.artistKeyIds.append(id);
                }
            }
        }
        m_byFile.emplace_back(qHash(AutomationRuleState::fileKey(song.url)), index);
        m_byTitle.emplace_back(qHash(keys.titleKey), index);
    }
    std::sort(m_byFile.begin(), m_byFile.end());
    std::sort(m_byTitle.begin(), m_byTitle.end());
}

void AutomationSongKeys::catchUp()
{
    const QStringList& files = m_state.activeFiles();
    for (; m_filesSeen < files.size(); ++m_filesSeen) {
        flagSongs(m_byFile, files.at(m_filesSeen), m_activeFile,
            [this](qsizetype index) { return AutomationRuleState::fileKey(m_songs.at(index).url); });
    }
    const QStringList& titles = m_state.recentTitles();
    for (; m_titlesSeen < titles.size(); ++m_titlesSeen) {
        flagSongs(m_byTitle, titles.at(m_titlesSeen), m_recentTitle,
            [this](qsizetype index) { return m_keys[std::size_t(index)].titleKey; });
    }
}

template <typename TextOf>
void AutomationSongKeys::flagSongs(const HashIndex& index, const QString& text, std::vector<char>& flags,
    const TextOf& textOf)
{
    const size_t hash = qHash(text);
    auto entry = std::lower_bound(index.cbegin(), index.cend(), std::pair<size_t, qsizetype>(hash, 0));
    for (; entry != index.cend() && entry->first == hash; ++entry) {
        if (textOf(entry->second) == text) {
            flags[std::size_t(entry->second)] = 1;
        }
    }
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
