#include "shows/AutomationSongKeyCache.h"

#include "shows/AutomationLibraryKeys.h"

namespace kestovane {

std::shared_ptr<const AutomationLibraryKeys> AutomationSongKeyCache::keysFor(const QList<Song>& songs)
{
    if (!m_keys || !m_keys->describes(songs)) {
        m_keys.reset(); // the old keys and their songs go before the new ones are made
        m_keys = std::make_shared<const AutomationLibraryKeys>(songs);
    }
    return m_keys;
}

void AutomationSongKeyCache::forgetUnlessFor(const QList<Song>& songs)
{
    if (m_keys && !m_keys->describes(songs)) {
        m_keys.reset();
    }
}

} // namespace kestovane
