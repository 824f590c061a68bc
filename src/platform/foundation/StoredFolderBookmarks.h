#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Reading the folders and files the user saved as bookmarks under preference keys.
// Main thread only (they read the standard UserDefaults).
namespace kestovane {

// The URL of the bookmark stored under `key`; none when nothing (or nothing but zero bytes) is
// stored there or the data is not a bookmark.
std::optional<QUrl> storedBookmarkURL(const QString& key);

// The folders of a list key (the bytes of a JSON array of Base64 bookmark texts) and of its older
// single-bookmark key: every element that resolves, then the single one; without duplicates and
// sorted by path. An element that does not resolve is skipped; a list that does not decode is
// ignored as a whole.
QList<QUrl> loadBookmarkedFolderURLs(const QString& listKey, const QString& singleKey);

} // namespace kestovane
