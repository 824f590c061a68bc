/*
 * Shortens text by counting UTF-16 units, so a character outside the basic plane counts as two.
 */
#include "platform/foundation/BoundedText.h"

namespace kestovane {

bool exceedsBound(const QString& text, qsizetype limit)
{
    return text.size() > limit;
}

QString boundedText(const QString& text, qsizetype limit)
{
    if (!exceedsBound(text, limit)) {
        return text;
    }
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    // With limit 3, "abcd" becomes "abc…", one unit over the limit.
    return text.left(end) + QChar(0x2026);
}

} // namespace kestovane
