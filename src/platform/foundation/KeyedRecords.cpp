#include "platform/foundation/KeyedRecords.h"

namespace kestovane::keyed_records_detail {

void appendJsonString(QByteArray& out, const QString& text)
{
    out.append('"');
    for (char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            out.append("\\u00").append(QByteArray::number(byte, 16).rightJustified(2, '0'));
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

} // namespace kestovane::keyed_records_detail
