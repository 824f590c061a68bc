/*
 * Translates colour names into fixed values, with a second overload that thins them. The label and
 * separator colours carry their own alpha, so code that draws with them must keep it, or the
 * shades turn into near white.
 */
#include "platform/views/NamedColor.h"

#include <algorithm>

namespace kestovane {

QColor namedColor(NamedColor name)
{
    switch (name) {
    case NamedColor::red:
        return QColor(255, 69, 58);
    case NamedColor::orange:
        return QColor(255, 159, 10);
    case NamedColor::yellow:
        return QColor(255, 214, 10);
    case NamedColor::green:
        return QColor(48, 209, 88);
    // The accent shares the blue value, so changing one here changes both.
    case NamedColor::blue:
    case NamedColor::accent:
        return QColor(10, 132, 255);
    case NamedColor::pink:
        return QColor(255, 55, 95);
    case NamedColor::purple:
        return QColor(191, 90, 242);
    case NamedColor::teal:
        return QColor(64, 200, 224);
    case NamedColor::indigo:
        return QColor(94, 92, 230);
    case NamedColor::cyan:
        return QColor(100, 210, 255);
    case NamedColor::gray:
        return QColor(152, 152, 157);
    case NamedColor::white:
        return QColor(255, 255, 255);
    case NamedColor::primaryLabel:
        return QColor(255, 255, 255, 217);
    // An alpha of 153 out of 255 is 0.6.
    case NamedColor::secondaryLabel:
        return QColor(235, 235, 245, 153);
    case NamedColor::tertiaryLabel:
        return QColor(235, 235, 245, 77);
    case NamedColor::separator:
        return QColor(255, 255, 255, 41);
    case NamedColor::appBackground:
        return QColor::fromRgbF(0.078f, 0.085f, 0.098f);
    case NamedColor::panelBackground:
        return QColor::fromRgbF(0.108f, 0.117f, 0.134f);
    case NamedColor::controlBackground:
        return QColor::fromRgbF(0.145f, 0.156f, 0.178f);
    }
    // A value that no case names comes out as opaque white.
    return QColor(255, 255, 255);
}

QColor namedColor(NamedColor name, double opacity)
{
    QColor color = namedColor(name);
    // The opacity multiplies the colour's own alpha: secondaryLabel at 0.5 ends at 0.6 times 0.5,
    // or 0.3. The clamp keeps a factor above 1 from making a colour denser than its definition.
    color.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

} // namespace kestovane
