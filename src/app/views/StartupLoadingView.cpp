#include "app/views/StartupLoadingView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

StartupLoadingView::StartupLoadingView(MusicLibraryManager&, ImagingManager&, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Loading Kestovane"), this);
    layout->addWidget(title, 0, Qt::AlignCenter);
}

} // namespace kestovane
