/*
 * Makes small pictures from encoded image bytes, and the cost and key that a cache needs to hold
 * them. The load key is built on the thumbnail key when the bytes are at hand, and on the file's
 * path otherwise.
 */
#include "library/ArtworkThumbnail.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace kestovane {
namespace {

constexpr int kThumbnailPixels = 128;

} // namespace

std::optional<QImage> makeArtworkThumbnail(const QByteArray& data)
{
    if (data.isEmpty()) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        const QSize scaled = size.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatio);
        // A very flat picture would otherwise lose a side: 1000 x 2 scales to 128 x 0 in whole
        // numbers, which becomes 128 x 1. Smaller pictures are enlarged, 64 x 32 to 128 x 64.
        reader.setScaledSize(QSize(std::max(scaled.width(), 1), std::max(scaled.height(), 1)));
        QImage thumbnail = reader.read();
        if (!thumbnail.isNull()) {
            return thumbnail;
        }
    }
    // Reached when the reader cannot tell the size or the scaled read fails; the result here is
    // not held to 128 pixels.
    QImage whole = QImage::fromData(data);
    if (whole.isNull()) {
        return std::nullopt;
    }
    return whole;
}

qint64 estimatedImageByteCost(const QImage& image)
{
    // Widened to 64 bits before multiplying, so large sides do not overflow an int; 128 x 96 costs
    // 49152.
    return 4 * qint64(std::max(image.width(), 1)) * qint64(std::max(image.height(), 1));
}

QString artworkThumbnailCacheKey(const std::optional<QString>& keyText, const QByteArray& data)
{
    const qsizetype count = data.size();
    if (keyText && !keyText->isEmpty()) {
        return *keyText + QLatin1Char('-') + QString::number(count);
    }
    constexpr quint64 kOffsetBasis = 14695981039346656037ULL;
    constexpr quint64 kPrime = 1099511628211ULL;
    quint64 hash = kOffsetBasis;
    const auto mix = [&hash, &data](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            // The cast keeps bytes of 128 and above from being sign-extended into the upper bits
            // of the hash.
            hash ^= quint8(data.at(i));
            hash *= kPrime;
        }
    };
    mix(0, std::min<qsizetype>(count, 64));
    if (count >= 65) {
        // The lower bound of 64 keeps a byte from being mixed twice: of 100 bytes this takes 64 to
        // 99, of 1000 bytes 936 to 999.
        mix(std::max<qsizetype>(count - 64, 64), count);
    }
    return QString::number(count) + QLatin1Char('-') + QString::number(hash);
}

QString artworkLoadKey(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
    const std::optional<QString>& cacheKey)
{
    // Embedded bytes win over a path even when they are empty.
    if (albumArt) {
        return artworkThumbnailCacheKey(cacheKey, *albumArt);
    }
    if (albumArtPath) {
        return QStringLiteral("path:") + *albumArtPath;
    }
    return QStringLiteral("no-art");
}

} // namespace kestovane
