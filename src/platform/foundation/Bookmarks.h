#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

// Folder and file bookmarks: the stored form of a folder or file the user picked, turned back into
// a URL at the next launch.
//
// On Linux no permission travels with a path, so the bookmark data simply holds the absolute path
// (a short versioned header, then the path in UTF-8). Resolving gives that path back as a file URL
// even when nothing is there any more: the start-up check can then name the missing folder by its
// path instead of losing it. A bookmark is never stale, and creating one "with security scope"
// is the same as creating one without. Starting and stopping access do nothing and succeed.
namespace kestovane::Bookmarks {

// The bookmark of a local file URL or absolute path; none for anything else (a relative path, a
// web URL, an empty URL). The path is stored cleaned ("a/./b/../c" becomes "a/c", no trailing
// slash).
std::optional<QByteArray> create(const QUrl& fileUrl);

// The file URL a bookmark stands for, or none when the data is not a bookmark of ours.
std::optional<QUrl> resolve(const QByteArray& data);

bool startAccessingSecurityScopedResource(const QUrl& url);
void stopAccessingSecurityScopedResource(const QUrl& url);

} // namespace kestovane::Bookmarks
