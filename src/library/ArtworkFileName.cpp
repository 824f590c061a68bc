/*
 * Derives the name from the key alone, so the same key leads to the same file each time.
 */
#include "library/ArtworkFileName.h"

#include <QCryptographicHash>

namespace kestovane {

namespace {

constexpr qsizetype kMaxFileNameBytes = 255;

} // namespace

QString artworkFileName(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    QByteArray name = bytes.toBase64();
    name.replace('/', '_').replace('+', '-').append(".jpg");
    // A 186-byte key makes 248 + 4 = 252 characters and stays; 187 bytes make 256, so the
    // 68-character hash name is used.
    if (name.size() > kMaxFileNameBytes) {
        name = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().append(".jpg");
    }
    return QString::fromLatin1(name);
}

} // namespace kestovane
