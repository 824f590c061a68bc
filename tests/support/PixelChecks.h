#pragma once

#include <QColor>

#include <cmath>

namespace kestovane::test {

// `color` laid at its own opacity over the opaque `background`.
inline QColor composited(const QColor& color, const QColor& background)
{
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
        float(color.greenF() * a + background.greenF() * (1 - a)), float(color.blueF() * a + background.blueF() * (1 - a)));
}

// Whether two colours agree to within `tolerance` per channel (0...255).
inline bool closeColours(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace kestovane::test
