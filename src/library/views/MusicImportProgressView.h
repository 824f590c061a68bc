#pragma once

#include "platform/views/ImportProgressView.h"

namespace kestovane {

class MusicLibraryManager;

// Shown in place of the music tab while the music library imports.
class MusicImportProgressView final : public ImportProgressView {
    Q_OBJECT
public:
    explicit MusicImportProgressView(MusicLibraryManager* manager, QWidget* parent = nullptr);
};

} // namespace kestovane
