#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace kestovane {

// A thumbnail of image bytes: at most 128 pixels on its longer side, turned by the picture's own
// orientation; the whole picture when no thumbnail can be made; none for bytes that are no
// picture. Any thread.
std::optional<QImage> makeArtworkThumbnail(const QByteArray& data);

// The memory a decoded image takes, 4 bytes a pixel, each side at least 1 (so at least 4).
qint64 estimatedImageByteCost(const QImage& image);

// The key under which a thumbnail of `data` is cached: the key text + "-" + the byte count when
// there is a non-empty key text; else the byte count + "-" + a 64-bit FNV-1a hash (as an unsigned
// decimal) of at most 128 bytes: the first 64 and the last 64 (data of up to 128 bytes whole), so
// the key of a large picture costs no more than that of a small one.
QString artworkThumbnailCacheKey(const std::optional<QString>& keyText, const QByteArray& data);

// The name of a thumbnail in the shared thumbnail cache: "<cacheKey>-<byte count>" for embedded
// artwork with a key, "<byte count>-<hash>" without one, "path:<path>" for an artwork file,
// "no-art" for neither.
QString artworkLoadKey(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
    const std::optional<QString>& cacheKey);

} // namespace kestovane
