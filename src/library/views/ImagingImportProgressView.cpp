/*
 * Shows how far the imaging manager's import has come, giving the base view its wording and a
 * callable that reads the current figures from the manager.
 */
#include "library/views/ImagingImportProgressView.h"

#include "imaging/ImagingManager.h"

namespace kestovane {

ImagingImportProgressView::ImagingImportProgressView(ImagingManager* manager, QWidget* parent)
    : ImportProgressView(Source{QStringLiteral("waveform"), QStringLiteral("Building Imaging Library"),
                             QStringLiteral("files"),
                             [guarded = QPointer<ImagingManager>(manager)] {
                                 // The callable may outlive the manager, so it holds a guarded
                                 // pointer and reports empty progress once the manager is gone.
                                 if (!guarded) {
                                     return Progress{};
                                 }
                                 return Progress{guarded->importProgress(), guarded->importCurrent(),
                                     guarded->importTotal(), guarded->importCurrentTitle()};
                             }},
          parent)
{
    // Without a manager there is nothing to follow, and the callable above yields empty progress.
    if (manager) {
        for (auto signal : {&ImagingManager::importProgressChanged, &ImagingManager::importTotalChanged,
                 &ImagingManager::importCurrentChanged, &ImagingManager::importCurrentTitleChanged}) {
            connect(manager, signal, this, &ImportProgressView::refresh);
        }
    }
}

} // namespace kestovane
