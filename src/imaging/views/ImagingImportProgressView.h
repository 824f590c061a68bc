#pragma once

#include "platform/views/ImportProgressView.h"

namespace kestovane {

class ImagingManager;

// Shown in place of the whole imaging tab while the imaging library scans its folders (the full
// scan and the scan for new files alike).
class ImagingImportProgressView final : public ImportProgressView {
    Q_OBJECT
public:
    explicit ImagingImportProgressView(ImagingManager* manager, QWidget* parent = nullptr);
};

} // namespace kestovane
