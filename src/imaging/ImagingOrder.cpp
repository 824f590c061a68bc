#include "imaging/ImagingOrder.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

namespace kestovane {

namespace {

QCollator& collator()
{
    static QCollator shared = [] {
        QCollator made{QLocale()};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        return made;
    }();
    if (shared.locale() != QLocale()) {
        shared.setLocale(QLocale());
    }
    return shared;
}

} // namespace

bool localizedCaseInsensitiveLess(const QString& a, const QString& b)
{
    return collator().compare(a, b) < 0;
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
    sortByText(unique, [](const QUrl& url) { return url.path(); });
    return unique;
}

QStringList uniqueNamesInOrder(const QStringList& names)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            unique.append(name);
        }
    }
    sortByText(unique, [](const QString& name) { return name; });
    return unique;
}

} // namespace kestovane
