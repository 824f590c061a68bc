/*
 * A hash holds the pictures and a list orders the same identities by use: lookups and inserts move
 * an identity to the end, eviction takes from the front.
 */
#include "platform/views/ArtworkImageCache.h"

#include <algorithm>

namespace kestovane {

ArtworkImageCache::ArtworkImageCache(int capacity)
    : m_capacity(std::max(capacity, 1))
{
}

std::optional<std::optional<QImage>> ArtworkImageCache::find(const QString& identity)
{
    const auto found = m_images.constFind(identity);
    if (found == m_images.constEnd()) {
        return std::nullopt;
    }
    m_recency.removeOne(identity);
    m_recency.append(identity);
    return *found;
}

void ArtworkImageCache::insert(const QString& identity, const std::optional<QImage>& image)
{
    // Removing first keeps each identity listed once, so replacing a picture evicts nothing.
    m_recency.removeOne(identity);
    m_recency.append(identity);
    m_images.insert(identity, image);
    while (m_recency.size() > m_capacity) {
        m_images.remove(m_recency.takeFirst());
    }
}

} // namespace kestovane
