#pragma once

#include <QString>

namespace kestovane {

// Text from outside that a view lays out or a store keeps, held to a length: `text` itself when it
// has at most `limit` characters, else its first `limit` characters (never half of a surrogate
// pair) followed by an ellipsis. Pure; any thread.
QString boundedText(const QString& text, qsizetype limit);
bool exceedsBound(const QString& text, qsizetype limit);

} // namespace kestovane
