#pragma once

#include "platform/views/NamedColor.h"

#include <QPalette>

namespace kestovane::test {

// The application's dark palette, from the named colours, for screenshots of library views.
inline QPalette darkLook()
{
    QPalette palette;
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    palette.setColor(QPalette::WindowText, namedColor(NamedColor::primaryLabel));
    palette.setColor(QPalette::Base, namedColor(NamedColor::panelBackground));
    palette.setColor(QPalette::Text, namedColor(NamedColor::primaryLabel));
    palette.setColor(QPalette::Button, namedColor(NamedColor::controlBackground));
    palette.setColor(QPalette::ButtonText, namedColor(NamedColor::primaryLabel));
    return palette;
}

} // namespace kestovane::test
