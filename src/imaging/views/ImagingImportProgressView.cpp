/*
 * Sets the wording and icon of the import progress page and, in its constructor, follows the given
 * manager so that the page reflects that manager's scan.
 */
#include "imaging/views/ImagingImportProgressView.h"

#include "imaging/ImagingManager.h"

namespace kestovane {

ImagingImportProgressView::ImagingImportProgressView(ImagingManager* manager, QWidget* parent)
    : ImportProgressView(Source{QStringLiteral("waveform"), QStringLiteral("Building Imaging Library"),
                             QStringLiteral("files"), {}},
          parent)
{
    follow(manager);
}

} // namespace kestovane
