#include "playout/RegularFileExists.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ModuleHelpers.h"

#include <QFileInfo>

namespace kestovane {

bool regularFileExists(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile()) {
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
