#pragma once

#include <QColor>
#include <QString>

namespace kestovane {

// A colour as a style sheet writes it: "rgba(r, g, b, alpha)".
QString styleSheetColor(const QColor& color);

} // namespace kestovane
