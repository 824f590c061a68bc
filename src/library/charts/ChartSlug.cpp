/*
 * Folding, lower-casing and one replacement reduce a text to a-z, 0-9 and dashes, and the trimmed
 * middle is returned.
 */
#include "library/charts/ChartSlug.h"

#include "library/charts/PageReading.h"
#include "platform/foundation/TextFolding.h"

#include <QRegularExpression>

namespace kestovane {

QString chartSlug(const QString& text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString slug = foldedText(decodeHTMLEntities(removeTags(text))).toLower();
    slug.replace(others, QStringLiteral("-"));
    qsizetype start = 0;
    qsizetype end = slug.size();
    // "!!!" has become a single "-" here, so both ends meet and the slug is empty.
    while (start < end && slug.at(start) == u'-') {
        ++start;
    }
    while (end > start && slug.at(end - 1) == u'-') {
        --end;
    }
    return slug.mid(start, end - start);
}

} // namespace kestovane
