#include "playout/StoredArtwork.h"

#include <QBuffer>
#include <QImage>

namespace kestovane {

std::optional<QByteArray> StoredArtwork::storable(const QByteArray& artwork)
{
    if (artwork.size() <= kLargestStoredArtwork) {
        return artwork;
    }
    // Rows share their artwork's bytes with every save, so the address names the picture.
    auto found = m_scaled.find(artwork.constData());
    if (found == m_scaled.end() || found->original.size() != artwork.size()) {
        found = m_scaled.insert(artwork.constData(), {artwork, scaledDown(artwork)});
    }
    found->used = true;
    return found->stored;
}

void StoredArtwork::forgetUnused()
{
    m_scaled.removeIf([](const auto& entry) { return !entry.value().used; });
    for (Scaled& scaled : m_scaled) {
        scaled.used = false;
    }
}

std::optional<QByteArray> StoredArtwork::scaledDown(const QByteArray& artwork)
{
    QImage image = QImage::fromData(artwork);
    if (image.isNull()) {
        return std::nullopt;
    }
    const char* format = image.hasAlphaChannel() ? "PNG" : "JPEG";
    for (int side = kScaledArtworkSide; side >= 16; side /= 2) {
        if (image.width() > side || image.height() > side) {
            image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, format, 85) && bytes.size() <= kLargestStoredArtwork) {
            return bytes;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
