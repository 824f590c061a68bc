#include "playout/StoredArtwork.h"

#include <QBuffer>
#include <QImage>

namespace kestovane {

StoredArtwork::Kept& StoredArtwork::kept(const QByteArray& artwork)
{
    auto found = m_kept.find(artwork.constData());
    if (found == m_kept.end() || found->original.size() != artwork.size()) {
        found = m_kept.insert(artwork.constData(),
            {artwork, artwork.size() <= kLargestStoredArtwork ? std::optional<QByteArray>(artwork) : scaledDown(artwork),
                std::nullopt});
    }
    found->used = true;
    return *found;
}

std::optional<QByteArray> StoredArtwork::storable(const QByteArray& artwork)
{
    return kept(artwork).storable;
}

std::optional<StoredArtwork::Stored> StoredArtwork::stored(const QByteArray& artwork)
{
    Kept& entry = kept(artwork);
    if (!entry.storable) {
        return std::nullopt;
    }
    if (!entry.base64) {
        entry.base64.emplace();
        appendBase64(*entry.base64, *entry.storable);
    }
    return Stored{*entry.base64, entry.storable->size()};
}

void StoredArtwork::forgetUnused()
{
    m_kept.removeIf([](const auto& entry) { return !entry.value().used; });
    for (Kept& kept : m_kept) {
        kept.used = false;
    }
}

void StoredArtwork::appendBase64(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        const quint32 group = quint32(from[i]) << 16 | quint32(from[i + 1]) << 8 | from[i + 2];
        *to++ = alphabet[group >> 18];
        *to++ = alphabet[group >> 12 & 63];
        *to++ = alphabet[group >> 6 & 63];
        *to++ = alphabet[group & 63];
    }
    if (const qsizetype rest = bytes.size() - whole) {
        const quint32 group = quint32(from[whole]) << 16 | (rest == 2 ? quint32(from[whole + 1]) << 8 : 0);
        *to++ = alphabet[group >> 18];
        *to++ = alphabet[group >> 12 & 63];
        *to++ = rest == 2 ? alphabet[group >> 6 & 63] : '=';
        *to++ = '=';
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
