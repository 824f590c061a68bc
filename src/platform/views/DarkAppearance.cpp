/*
 * Gives the application the Fusion style, a fixed dark palette and a default font of the body
 * size. darkPalette builds the colours without touching the application, and applyDarkAppearance
 * installs them.
 */
#include "platform/views/DarkAppearance.h"

#include "platform/views/TypeScale.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace kestovane {

QPalette darkPalette()
{
    // Roles not set below, such as LinkVisited, keep the colours of the default palette.
    QPalette palette;
    // Surfaces grow lighter in steps, which sets them apart without borders: Window 0x1E, Base
    // 0x25, AlternateBase 0x2B and Button 0x32 in their red parts.
    const QColor window(0x1E, 0x1F, 0x22);
    const QColor base(0x25, 0x28, 0x2D);
    const QColor text(0xEC, 0xEC, 0xEE);
    const QColor disabledText(0x7A, 0x7D, 0x84);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2B, 0x2E, 0x34));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x32, 0x35, 0x3B));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x45, 0x48, 0x4F));
    palette.setColor(QPalette::Midlight, QColor(0x3A, 0x3D, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x4A, 0x4D, 0x55));
    palette.setColor(QPalette::Dark, QColor(0x16, 0x17, 0x1A));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4C, 0xA2, 0xFF));
    // setColor without a group writes all groups, so these disabled tones must come after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

void applyDarkAppearance(QApplication& application)
{
    // The application takes ownership of the style object.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(darkPalette());
    // One type scale: text in the default font matches the views' body style, whatever size the
    // desktop's font is, so controls and the views' own texts keep their proportions.
    QFont font = application.font();
    // Only the size changes; family and weight stay those of the desktop's font.
    font.setPixelSize(TypeScale::body.pixelSize);
    application.setFont(font);
}

} // namespace kestovane
