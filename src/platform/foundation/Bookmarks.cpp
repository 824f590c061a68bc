/*
 * Turns a local file URL into a byte string and back again. Both directions share one header and
 * one path test, and resolve also turns down a path that is not in the cleaned form create writes.
 */
#include "platform/foundation/Bookmarks.h"

#include <QDir>
#include <QStringDecoder>

namespace kestovane::Bookmarks {

namespace {

// Version 1: this header, then the absolute path in UTF-8.
constexpr char kHeaderV1[] = "KestovaneBookmark/1\n";

QByteArray headerV1()
{
    // The view copies nothing, which holds because the array is static; the minus one leaves out
    // its closing NUL.
    return QByteArray::fromRawData(kHeaderV1, sizeof(kHeaderV1) - 1);
}

bool isStorablePath(const QString& path)
{
    return QDir::isAbsolutePath(path) && !path.contains(QChar(u'\0'));
}

} // namespace

std::optional<QByteArray> create(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = QDir::cleanPath(fileUrl.toLocalFile());
    if (!isStorablePath(path)) {
        return std::nullopt;
    }
    return headerV1() + path.toUtf8();
}

std::optional<QUrl> resolve(const QByteArray& data)
{
    if (!data.startsWith(headerV1())) {
        return std::nullopt;
    }
    const QByteArray encodedPath = data.mid(headerV1().size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy: storing it in a QString runs it, so hasError has nothing to report before
    // this line.
    const QString path = decoder.decode(encodedPath);
    // "/a/../b" is refused here, since it cleans to "/b".
    if (decoder.hasError() || !isStorablePath(path) || QDir::cleanPath(path) != path) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

bool startAccessingSecurityScopedResource(const QUrl&)
{
    return true;
}

void stopAccessingSecurityScopedResource(const QUrl&)
{
}

} // namespace kestovane::Bookmarks
