/*
 * Draws a small gear button whose click, taken from the base class's signal, asks the window it
 * sits in to open the settings.
 */
#include "app/views/KestovaneSettingsLink.h"

#include "app/views/MainWindow.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace kestovane {

KestovaneSettingsLink::KestovaneSettingsLink(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Settings"));
    connect(this, &QAbstractButton::clicked, this, &KestovaneSettingsLink::openSettings);
}

QSize KestovaneSettingsLink::sizeHint() const
{
    // The padding counts on both sides: 14 + 2 * 6 = 26 pixels square, which the fixed size policy
    // makes layouts keep.
    return QSize(kSymbolSize + 2 * kPadding, kSymbolSize + 2 * kPadding);
}

void KestovaneSettingsLink::openSettings()
{
    // Looked up at each click, so the button may be moved to another window; where that is not a
    // MainWindow the cast gives null and the click does nothing.
    if (auto* mainWindow = qobject_cast<MainWindow*>(window())) {
        mainWindow->openSettingsWindow();
    }
}

void KestovaneSettingsLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, namedColor(NamedColor::secondaryLabel, isDown() ? 0.16 : 0.08));
    SymbolIcons::paint(painter, QRectF(kPadding, kPadding, kSymbolSize, kSymbolSize), QStringLiteral("gearshape"),
        namedColor(NamedColor::secondaryLabel));
}

} // namespace kestovane
