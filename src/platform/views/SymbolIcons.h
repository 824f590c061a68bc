#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace kestovane {

// Symbol names ("play.fill", "music.note") stay the values that views, files and settings name;
// this map turns them into pictures. A symbol with a freedesktop counterpart uses the icon theme's
// symbolic icon when the theme has it; every symbol a view uses also has a bundled monochrome SVG
// (":/symbols/<name>.svg"), so icons show on any desktop and in tests without a theme.
//
// Symbols are drawn as shapes in one colour: the picture's alpha is filled with the colour asked
// for, so a symbol takes the tint its view gives it. Main thread only.
namespace SymbolIcons {

// The freedesktop icon name that stands for the symbol, when there is one.
std::optional<QString> freedesktopName(const QString& symbol);
// Asks the icon theme once for each symbol it may stand in for, so the first view to draw one
// finds the answer in the icon cache instead of reading the theme's folders then.
void lookUpThemedSymbols();
// True when a bundled SVG exists for the symbol.
bool hasBundledSymbol(const QString& symbol);
// The symbol when it is a plain symbol name ("bolt.fill": lower-case letters, digits and dots)
// that can be drawn, else "questionmark.square.dashed". For names the operator types.
QString knownSymbolOrFallback(const QString& symbol);

// The symbol, `logicalSize` device-independent pixels square at most (aspect kept), in `color`,
// for a screen of `devicePixelRatio`. Cached; an unknown symbol gives a null pixmap.
QPixmap pixmap(const QString& symbol, QSize logicalSize, const QColor& color, qreal devicePixelRatio = 1.0);
// True when the symbol has a picture: the icon theme's or a bundled one.
bool canDraw(const QString& symbol);
// An icon of the symbol in `color`, for buttons; its pictures are drawn when first shown.
QIcon icon(const QString& symbol, const QColor& color, QSize logicalSize = QSize(16, 16));
// Paints the symbol centred in `rect` in `color`, at the painter's device pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color);

} // namespace SymbolIcons

} // namespace kestovane
