#include "shows/AutomationLibraryKeys.h"

#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationRuleState.h"

#include <algorithm>

namespace kestovane {

using namespace PlayoutAutomationScheduler;

AutomationLibraryKeys::AutomationLibraryKeys(QList<Song> songs)
    : m_songs(std::move(songs))
    , m_keys(std::size_t(m_songs.size()))
{
    QHash<QString, Credit> credits;
    m_byFile.reserve(std::size_t(m_songs.size()));
    m_byTitle.reserve(std::size_t(m_songs.size()));
    for (qsizetype index = 0; index < m_songs.size(); ++index) {
        const Song& song = m_songs.at(index);
        Keys& keys = m_keys[std::size_t(index)];
        keys.titleKey = matchKey(song.title);
        const Credit& credit = creditOf(song.artist, credits);
        keys.artistMatchKeyId = credit.matchKeyId;
        // An empty credit names no artist, but the title may still feature one.
        if (!song.artist.isEmpty()) {
            keys.artistKeyIds = credit.artistKeyIds;
        }
        if (const auto featured = featuredArtistOfMatchKey(keys.titleKey)) {
            for (const QString& key : artistKeys(*featured)) {
                const int id = m_keyIds.idOf(key);
                if (!keys.artistKeyIds.contains(id)) {
                    keys.artistKeyIds.append(id);
                }
            }
        }
        m_byFile.emplace_back(qHash(fileKeyOf(index)), index);
        m_byTitle.emplace_back(qHash(keys.titleKey), index);
    }
    std::sort(m_byFile.begin(), m_byFile.end());
    std::sort(m_byTitle.begin(), m_byTitle.end());
}

bool AutomationLibraryKeys::describes(const QList<Song>& songs) const
{
    // The table holds its own copy of the list, so a list that shares its data is unchanged.
    return m_songs.isSharedWith(songs) && m_songs.constData() == songs.constData() && m_songs.size() == songs.size();
}

QString AutomationLibraryKeys::fileKeyOf(qsizetype songIndex) const
{
    return AutomationRuleState::fileKey(m_songs.at(songIndex).url);
}

const AutomationLibraryKeys::Credit& AutomationLibraryKeys::creditOf(const QString& artist, QHash<QString, Credit>& credits)
{
    if (const auto known = credits.constFind(artist); known != credits.cend()) {
        return *known;
    }
    Credit credit;
    const QString key = matchKey(artist);
    credit.matchKeyId = m_keyIds.idOf(key);
    for (const QString& artistKey : artistKeysOfMatchKey(key)) {
        credit.artistKeyIds.append(m_keyIds.idOf(artistKey));
    }
    return *credits.insert(artist, credit);
}

} // namespace kestovane
