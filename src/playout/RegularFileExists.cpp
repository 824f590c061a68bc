#include "playout/RegularFileExists.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ModuleHelpers.h"
#include "playout/LocalFileUrl.h"

#include <QFileInfo>

namespace kestovane {

bool regularFileExists(const QUrl& fileUrl)
{
    // Not "file:a.mp3" (a file of the working folder) nor "file://host/x" (a network share).
    if (!isLocalFileUrl(fileUrl)) {
        return false;
    }
    const bool sandboxed = isAppSandboxed();
    const bool accessStarted = sandboxed && Bookmarks::startAccessingSecurityScopedResource(fileUrl);
    const QFileInfo info(fileUrl.toLocalFile());
    const bool exists = info.exists() && !info.isDir();
    if (accessStarted) {
        Bookmarks::stopAccessingSecurityScopedResource(fileUrl);
    }
    return exists;
}

} // namespace kestovane
