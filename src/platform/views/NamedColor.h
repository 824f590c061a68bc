#pragma once

#include <QColor>

namespace kestovane {

// The application's named colours: the dark-appearance system colours that views name (red,
// orange, blue, ...), the label greys, and the application's own surfaces. One table, so every
// view of every folder draws the same red and the same grey. Main thread only (QColor is cheap
// to copy; nothing is cached).
enum class NamedColor {
    red,
    orange,
    yellow,
    green,
    blue,
    pink,
    purple,
    teal,
    indigo,
    cyan,
    gray,
    accent, // the accent colour of the application: the system blue
    white,
    primaryLabel,
    secondaryLabel,
    tertiaryLabel,
    separator, // hairlines between areas; translucent, like the label greys
    appBackground,
    panelBackground,
    controlBackground,
};

// The colour at full opacity.
QColor namedColor(NamedColor name);
// The colour with its alpha multiplied by `opacity` (0...1): the label greys carry an alpha of
// their own, so "secondary label at 0.4" is fainter than the grey itself.
QColor namedColor(NamedColor name, double opacity);

} // namespace kestovane
