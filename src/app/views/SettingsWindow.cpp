#include "app/views/SettingsWindow.h"

#include "app/KestovaneApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kestovane {
namespace {

QRect availableScreenArea(const QWidget& window)
{
    if (QScreen* screen = window.screen()) {
        return screen->availableGeometry();
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary->availableGeometry();
    }
    return {};
}

} // namespace

SettingsWindow::SettingsWindow(KestovaneApp& app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_screenArea(availableScreenArea)
{
    setWindowTitle(QStringLiteral("Settings"));
    setAutoFillBackground(true);
    // The settings pages use the previewer and the pads: the first window to need them makes them.
    app.previewer();
    app.hotspotManager();
    new QVBoxLayout(this);
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prepareSettingsWindow();
}

void SettingsWindow::prepareSettingsWindow()
{
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    if (!m_didPrepareWindow) {
        m_didPrepareWindow = true;
        centerWindowOnScreen();
    }
}

void SettingsWindow::centerWindowOnScreen()
{
    const QRect area = m_screenArea ? m_screenArea(*this) : QRect();
    if (area.isNull()) {
        return;
    }
    const QRect frame = frameGeometry();
    move(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);
}

} // namespace kestovane
