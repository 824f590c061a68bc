/*
 * Turns the folder bookmarks in the user defaults into URLs, and opens and closes sandbox access
 * to folders. The stored list and the single bookmark are resolved separately and then merged.
 * Access comes in two forms: one is opened for the stored folders and not closed here, the other
 * is recorded folder by folder so that a scan can later close exactly what it opened.
 */
#include "imaging/ImagingFolders.h"

#include "imaging/ImagingOrder.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>

namespace kestovane {

namespace {

QList<QUrl> foldersOfBookmarkList(const QByteArray& data)
{
    QList<QUrl> folders;
    const std::optional<QJsonArray> array = parseJsonArray(data);
    if (!array) {
        return folders;
    }
    // Elements fail one by one, so a bookmark that no longer resolves does not hide the folders
    // after it.
    for (const QJsonValue& element : *array) {
        if (!element.isString()) {
            continue;
        }
        const std::optional<QByteArray> bookmark = bytesFromBase64(element.toString());
        if (!bookmark) {
            continue;
        }
        if (std::optional<QUrl> folder = resolveSecurityScopedBookmark(*bookmark)) {
            folders.append(*folder);
        }
    }
    return folders;
}

} // namespace

QList<QUrl> resolveImagingFolderBookmarks()
{
    UserDefaults& defaults = UserDefaults::standard();
    QList<QUrl> folders;
    if (const std::optional<QByteArray> list = defaults.dataForKey(QLatin1String(kImagingFolderBookmarksKey))) {
        folders = foldersOfBookmarkList(*list);
    }
    // The single bookmark is read even when the list exists; a folder stored under both keys is
    // reduced to one below.
    if (const std::optional<QByteArray> single = defaults.dataForKey(QLatin1String(kImagingFolderBookmarkKey))) {
        if (std::optional<QUrl> folder = resolveSecurityScopedBookmark(*single)) {
            folders.append(*folder);
        }
    }
    return uniqueUrlsInPathOrder(folders);
}

void resumeImagingFolderAccess()
{
    const QList<QUrl> folders = resolveImagingFolderBookmarks();
    if (folders.isEmpty() || !isAppSandboxed()) {
        return;
    }
    for (const QUrl& folder : folders) {
        if (Bookmarks::startAccessingSecurityScopedResource(folder)) {
            std::printf("Resumed imaging access to: %s\n", folder.path().toLocal8Bit().constData());
            std::fflush(stdout);
        }
    }
}

QList<ImagingFolderAccess> startImagingFolderAccess(const QList<QUrl>& folders)
{
    const bool sandboxed = isAppSandboxed();
    QList<ImagingFolderAccess> records;
    for (const QUrl& folder : folders) {
        // Outside a sandbox the && skips the start call, so the flag stays false there, just as it
        // does when a start is refused.
        records.append({folder, sandboxed && Bookmarks::startAccessingSecurityScopedResource(folder)});
    }
    return records;
}

void endSecurityScopedAccess(const QList<ImagingFolderAccess>& records)
{
    if (!isAppSandboxed()) {
        return;
    }
    for (const ImagingFolderAccess& record : records) {
        // A stop must pair with a start that succeeded, so the other records are passed over.
        if (record.accessStarted) {
            Bookmarks::stopAccessingSecurityScopedResource(record.folder);
        }
    }
}

} // namespace kestovane
