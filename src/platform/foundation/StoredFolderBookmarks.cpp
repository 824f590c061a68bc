/*
 * Turns bookmarks stored in the preferences back into URLs. A list preference is decoded from
 * JSON, then from Base64, then resolved bookmark by bookmark; the single bookmark joins the
 * result, which is cleared of duplicates and sorted. Nothing is written back.
 */
#include "platform/foundation/StoredFolderBookmarks.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/TextCollation.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kestovane {
namespace {

QList<QUrl> urlsOfBookmarkList(const QByteArray& listData)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(listData, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    const QJsonArray elements = document.array();
    QList<QUrl> urls;
    for (const QJsonValue& element : elements) {
        if (!element.isString()) {
            // One element that is not a text voids the list, including the URLs already resolved
            // from it; so does bad Base64 below.
            return {};
        }
        const auto decoded = QByteArray::fromBase64Encoding(element.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return {};
        }
        if (const auto url = resolveSecurityScopedBookmark(*decoded)) {
            urls.append(*url);
        }
    }
    return urls;
}

bool pathLess(const QUrl& a, const QUrl& b)
{
    return caseInsensitiveCollator().compare(a.toLocalFile(), b.toLocalFile()) < 0;
}

} // namespace

std::optional<QUrl> storedBookmarkURL(const QString& key)
{
    const auto data = UserDefaults::standard().dataForKey(key);
    if (!data || data->isEmpty()) {
        return std::nullopt;
    }
    return resolveSecurityScopedBookmark(*data);
}

QList<QUrl> loadBookmarkedFolderURLs(const QString& listKey, const QString& singleKey)
{
    QList<QUrl> urls;
    if (const auto listData = UserDefaults::standard().dataForKey(listKey)) {
        urls = urlsOfBookmarkList(*listData);
    }
    // Added last, so where it repeats a folder of the list, the list's entry is the one kept.
    if (const auto single = storedBookmarkURL(singleKey)) {
        urls.append(*single);
    }
    QList<QUrl> unique;
    for (const QUrl& url : urls) {
        if (!unique.contains(url)) {
            unique.append(url);
        }
    }
    // Paths that differ only in case compare equal; the stable sort leaves them in the order they
    // were loaded.
    std::stable_sort(unique.begin(), unique.end(), pathLess);
    return unique;
}

} // namespace kestovane
