#pragma once

#include <QWidget>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// Fills the main window while the start-up sequence runs.
class StartupLoadingView : public QWidget {
    Q_OBJECT
public:
    StartupLoadingView(MusicLibraryManager& musicManager, ImagingManager& imagingManager, QWidget* parent = nullptr);
};

} // namespace kestovane
