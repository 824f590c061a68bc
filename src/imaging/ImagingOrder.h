#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <algorithm>

// The one text order of the imaging library's lists: the application's collation, ignoring
// letter case, with digits compared as text ("Promo 10" before "Promo 2"). Every sort is stable,
// so texts that compare equal keep their order. Any thread.
namespace kestovane {

bool localizedCaseInsensitiveLess(const QString& a, const QString& b);

// Sorts `list` by the text that `key` gives for each element, stably.
template <typename T, typename Key>
void sortByText(QList<T>& list, Key key)
{
    std::stable_sort(list.begin(), list.end(),
        [&key](const T& a, const T& b) { return localizedCaseInsensitiveLess(key(a), key(b)); });
}

// Each URL once, in path order.
QList<QUrl> uniqueUrlsInPathOrder(const QList<QUrl>& urls);

// Each text once (exactly equal texts only), in text order.
QStringList uniqueNamesInOrder(const QStringList& names);

} // namespace kestovane
