#include "app/views/MainAppView.h"

#include "app/KestovaneApp.h"
#include "playout/views/PlayoutLogView.h"

#include <QVBoxLayout>

namespace kestovane {

MainAppView::MainAppView(KestovaneApp& app, QWidget* parent)
    : QWidget(parent)
{
    app.hotspotManager();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.078f, 0.085f, 0.098f));
    setPalette(palette);

    // Until the main window is laid out in full, the log panel fills the main content.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PlayoutLogView(app.playoutEngine(), app.savedSegueStore(), this));
}

} // namespace kestovane
