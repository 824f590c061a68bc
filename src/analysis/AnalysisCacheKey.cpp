/*
 * Builds the cache key of an audio file from its cleaned path, size and modification time, so a
 * changed file misses its old entries. The file attributes start at zero and are replaced only
 * when the file exists, which means a key always comes back.
 */
#include "analysis/AnalysisCacheKey.h"

#include "platform/foundation/JsonConventions.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>

namespace kestovane {

namespace {

// Part of every key, so changing it makes all entries stored under earlier keys unreachable.
constexpr int kKeyVersion = 9;

QString standardizedPath(const QUrl& fileUrl)
{
    const QString path = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.path();
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace

QString decimalTextWithPoint(double value)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("0.0");
    }
    // Positional notation keeps every digit of a whole number of seconds: 700000000.0, not 7e+08.
    char buffer[400];
    // The largest double has 309 digits before the point, so the buffer holds it in positional
    // form.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) {
        return QStringLiteral("0.0");
    }
    QString text = QString::fromLatin1(buffer, end - buffer);
    // A whole number comes out of to_chars without a point: 3.0 gives "3", which becomes "3.0".
    if (!text.contains(u'.')) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString analysisCacheKey(const QUrl& fileUrl)
{
    const QString path = standardizedPath(fileUrl);
    qint64 size = 0;
    double modified = 0.0;
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists()) {
        size = info.size();
        const QDateTime date = info.lastModified();
        if (date.isValid()) {
            modified = secondsSinceReferenceDate(date);
        }
    }
    return u'v' + QString::number(kKeyVersion) + u'|' + path + u'|' + QString::number(size) + u'|'
        + decimalTextWithPoint(modified);
}

} // namespace kestovane
