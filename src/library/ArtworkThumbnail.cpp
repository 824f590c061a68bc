#include "library/ArtworkThumbnail.h"

#include <QBuffer>
#include <QCryptographicHash>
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
        reader.setScaledSize(QSize(std::max(scaled.width(), 1), std::max(scaled.height(), 1)));
        QImage thumbnail = reader.read();
        if (!thumbnail.isNull()) {
            return thumbnail;
        }
    }
    QImage whole = QImage::fromData(data);
    if (whole.isNull()) {
        return std::nullopt;
    }
    return whole;
}

qint64 estimatedImageByteCost(const QImage& image)
{
    return 4 * qint64(std::max(image.width(), 1)) * qint64(std::max(image.height(), 1));
}

QString artworkLoadKey(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
    const std::optional<QString>& cacheKey)
{
    if (albumArt) {
        const QString count = QString::number(albumArt->size());
        if (cacheKey && !cacheKey->isEmpty()) {
            return *cacheKey + QLatin1Char('-') + count;
        }
        const QByteArray hash = QCryptographicHash::hash(*albumArt, QCryptographicHash::Sha1).toHex().left(16);
        return count + QLatin1Char('-') + QString::fromLatin1(hash);
    }
    if (albumArtPath) {
        return QStringLiteral("path:") + *albumArtPath;
    }
    return QStringLiteral("no-art");
}

} // namespace kestovane
