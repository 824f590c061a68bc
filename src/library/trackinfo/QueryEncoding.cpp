/*
 * Escapes text before QUrlQuery sees it, because QUrlQuery leaves a "+" as it is and many servers
 * read that as a space.
 */
#include "library/trackinfo/QueryEncoding.h"

#include <QUrl>

namespace kestovane::TrackInfoService {

QUrlQuery encodedQuery(const QList<QPair<QString, QString>>& items)
{
    QUrlQuery query;
    for (const auto& [key, value] : items) {
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return query;
}

QString encodedPathSegment(const QString& text)
{
    // "AC/DC: Live" becomes "AC%2FDC:%20Live".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(":")));
}

} // namespace kestovane::TrackInfoService
