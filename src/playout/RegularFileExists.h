#pragma once

#include <QList>
#include <QUrl>

#include <functional>
#include <vector>

namespace kestovane {

// True only when a regular file (not a folder) exists at the local file URL, checked before a
// player loads it; false for any URL that isLocalFileUrl refuses. Inside a sandbox the check runs with access to the file started. Any thread.
bool regularFileExists(const QUrl& fileUrl);

// The same answer for each of many files, in their order. The files of one folder are looked up
// from that folder, opened once: a long log costs a path walk per folder rather than per file,
// and a folder that is gone answers for all of its files at once. Any thread.
std::vector<bool> regularFilesExist(const QList<QUrl>& fileUrls);
// Each of many files asked of `test` alone, in their order.
std::vector<bool> eachFileTested(const QList<QUrl>& fileUrls, const std::function<bool(const QUrl&)>& test);

} // namespace kestovane
