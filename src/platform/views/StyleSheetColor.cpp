/*
 * Writes red, green and blue as integers from 0 to 255 and alpha as a fraction from 0 to 1.
 */
#include "platform/views/StyleSheetColor.h"

namespace kestovane {

QString styleSheetColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

} // namespace kestovane
