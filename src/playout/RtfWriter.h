#pragma once

#include <QByteArray>
#include <QString>

namespace kestovane {

// Writes text as a minimal RTF document (Qt has no RTF writer). Pure; any thread.
class RtfWriter {
public:
    RtfWriter() = delete;

    // One paragraph of plain text: no colours, the one font of the header. Backslashes and
    // braces are escaped, line breaks become \line and tabs \tab, other control characters are
    // left out, and every character outside ASCII is written as \uN? with N its signed 16-bit
    // UTF-16 unit (both units of a surrogate pair; a lone surrogate as U+FFFD). The bytes are
    // pure ASCII.
    static QByteArray plainTextDocument(const QString& text);
};

} // namespace kestovane
