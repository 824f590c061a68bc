/*
 * Turns the bookmarks saved in the user defaults into folder URLs and, inside a sandbox, starts
 * access to them. The list and the single bookmark each add the folders they resolve to, and the
 * joint result is then rid of repeats and sorted.
 */
#include "library/MusicFolderBookmarks.h"

#include "library/LibrarySortOrders.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace kestovane {

namespace {

QList<QUrl> listedFolders(const QByteArray& json)
{
    QList<QUrl> folders;
    const std::optional<QJsonArray> array = parseJsonArray(json);
    if (!array) {
        return folders;
    }
    for (const QJsonValue& element : *array) {
        // An element that is no string, is not Base64 or does not resolve is passed over, so the
        // rest of the list still counts.
        if (!element.isString()) {
            continue;
        }
        const std::optional<QByteArray> data = bytesFromBase64(element.toString());
        if (!data) {
            continue;
        }
        // A security-scoped resolution and a plain one are the same here.
        if (std::optional<QUrl> url = Bookmarks::resolve(*data)) {
            folders.append(*url);
        }
    }
    return folders;
}

} // namespace

QList<QUrl> resolveMusicFolderBookmarks(const UserDefaults& defaults)
{
    QList<QUrl> folders;
    if (const std::optional<QByteArray> list = defaults.dataForKey(QStringLiteral("musicFolderBookmarks"))) {
        folders = listedFolders(*list);
    }
    // Read even when the list gave folders. A folder saved under both keys comes out once, through
    // the distinct call at the end.
    if (const std::optional<QByteArray> single = defaults.dataForKey(QStringLiteral("musicFolderBookmark"))) {
        if (std::optional<QUrl> url = resolveSecurityScopedBookmark(*single)) {
            folders.append(*url);
        }
    }
    return distinctUrlsInPathOrder(folders);
}

QList<QUrl> resolveMusicFolderBookmarks()
{
    return resolveMusicFolderBookmarks(UserDefaults::standard());
}

void resumeMusicFolderAccess()
{
    // Tested first, so that outside a sandbox no bookmark is resolved.
    if (!isAppSandboxed()) {
        return;
    }
    for (const QUrl& folder : resolveMusicFolderBookmarks()) {
        if (Bookmarks::startAccessingSecurityScopedResource(folder)) {
            std::fputs(QStringLiteral("Resumed access to: %1\n").arg(folder.path()).toLocal8Bit().constData(), stdout);
            // Standard output may be buffered, so the flush makes the line appear at once.
            std::fflush(stdout);
        }
    }
}

} // namespace kestovane
