#include "app/views/MainAppView.h"

#include "app/KestovaneApp.h"

namespace kestovane {

MainAppView::MainAppView(KestovaneApp& app, QWidget* parent)
    : QWidget(parent)
{
    app.hotspotManager();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.078f, 0.085f, 0.098f));
    setPalette(palette);
}

} // namespace kestovane
