#pragma once

#include "imaging/ImagingImportThrottle.h"
#include "imaging/ImagingManager.h"
#include "platform/foundation/AsyncSemaphore.h"

namespace kestovane {

// The state of the one running scan of an ImagingManager; dropped when the scan ends or stops.
struct ImagingManager::ScanRun {
    quint64 generation = 0;
    bool full = true;
    QList<QUrl> folders;
    QList<ImagingFolderAccess> access;
    std::function<void(int)> completion; // the new-imaging scan's
    QSet<QString> knownPaths;            // paths of the carts when the new-imaging scan began
    QList<QUrl> files;                   // all files found (full scan) or the new ones
    std::optional<ImagingImportThrottle> throttle;
    std::unique_ptr<AsyncSemaphore> semaphore;
    int readsLeft = 0;
};

} // namespace kestovane
