#pragma once

#include <QUrl>

namespace kestovane {

// True only when a regular file (not a folder) exists at the local file URL, checked before a
// player loads it; false for any URL that isLocalFileUrl refuses. Inside a sandbox the check runs with access to the file started. Any thread.
bool regularFileExists(const QUrl& fileUrl);

} // namespace kestovane
