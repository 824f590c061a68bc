/*
 * Looks the exact genre text up in a hash and classifies only on a miss; a missing genre has no
 * text to serve as a key and is classified each time.
 */
#include "shows/GenreTitleLookup.h"

namespace kestovane {

GenreCategory GenreTitleLookup::categoryOf(const std::optional<QString>& genre)
{
    if (!genre) {
        return classifyGenre(std::nullopt);
    }
    const auto known = m_categories.constFind(*genre);
    if (known != m_categories.constEnd()) {
        return *known;
    }
    const GenreCategory category = classifyGenre(genre);
    m_categories.insert(*genre, category);
    return category;
}

} // namespace kestovane
