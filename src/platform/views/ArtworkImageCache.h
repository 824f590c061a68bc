#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// Decoded artwork kept by the identity of its sources, so that views rebuilt on every refresh draw
// their pictures from memory instead of decoding them again. Holds at most `capacity` pictures and
// forgets the least recently used first. Main thread only.
class ArtworkImageCache {
public:
    explicit ArtworkImageCache(int capacity = 64);

    // The picture stored under `identity` (an empty result is stored too: a source without a
    // readable picture is not read again).
    std::optional<std::optional<QImage>> find(const QString& identity);
    void insert(const QString& identity, const std::optional<QImage>& image);

private:
    int m_capacity;
    QHash<QString, std::optional<QImage>> m_images;
    QList<QString> m_recency; // least recently used first
};

} // namespace kestovane
