/*
 * Removes duplicates through a set of the texts or URLs already seen, then sorts what remains with
 * the shared collation.
 */
#include "imaging/ImagingOrder.h"

#include "platform/foundation/TextCollation.h"

#include <QSet>

namespace kestovane {

bool localizedCaseInsensitiveLess(const QString& a, const QString& b)
{
    return caseInsensitiveCollator().compare(a, b) < 0;
}

QList<QUrl> uniqueUrlsInPathOrder(const QList<QUrl>& urls)
{
    QList<QUrl> unique;
    QSet<QUrl> seen;
    for (const QUrl& url : urls) {
        if (!seen.contains(url)) {
            seen.insert(url);
            unique.append(url);
        }
    }
    // URLs that differ outside the path both stay, and keep their input order when their paths
    // compare equal.
    sortByText(unique, [](const QUrl& url) { return url.path(); });
    return unique;
}

QStringList uniqueNamesInOrder(const QStringList& names)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& name : names) {
        // Exact match, so "Promo" and "promo" both remain.
        if (!seen.contains(name)) {
            seen.insert(name);
            unique.append(name);
        }
    }
    sortByText(unique, [](const QString& name) { return name; });
    return unique;
}

} // namespace kestovane
