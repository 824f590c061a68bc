/*
 * Turns UTF-16 text into RTF bytes in one pass over its units. The switch handles the characters
 * RTF treats as syntax, the line breaks and tabs; what passes it is dropped as a control
 * character, copied as ASCII or written as a numeric escape.
 */
#include "playout/RtfWriter.h"

#include <cstdint>

namespace kestovane {

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

void appendUnicodeEscape(QByteArray& rtf, char16_t unit)
{
    rtf += "\\u";
    rtf += QByteArray::number(int(static_cast<std::int16_t>(unit)));
    rtf += '?';
}

// A surrogate is written only as part of a well-formed pair.
bool isPairedSurrogate(const QString& text, qsizetype index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate()) {
        return index + 1 < text.size() && text.at(index + 1).isLowSurrogate();
    }
    if (unit.isLowSurrogate()) {
        return index > 0 && text.at(index - 1).isHighSurrogate();
    }
    // A unit that is no surrogate passes, so the caller keeps it.
    return true;
}

} // namespace

QByteArray RtfWriter::plainTextDocument(const QString& text)
{
    // The closing space ends the \fs24 control word and is not part of the text.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fnil Helvetica;}}\\f0\\fs24 ";
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text.at(index).unicode();
        switch (unit) {
        case u'\\':
        case u'{':
        case u'}':
            rtf += '\\';
            rtf += char(unit);
            continue;
        case u'\r':
            if (index + 1 < text.size() && text.at(index + 1) == u'\n') {
                continue; // written with the \n
            }
            [[fallthrough]];
        case u'\n':
            rtf += "\\line ";
            continue;
        case u'\t':
            rtf += "\\tab ";
            continue;
        default:
            break;
        }
        if (unit < 0x20 || unit == 0x7F) {
            continue;
        }
        if (unit < 0x80) {
            rtf += char(unit);
        } else {
            appendUnicodeEscape(rtf, isPairedSurrogate(text, index) ? unit : kReplacementCharacter);
        }
    }
    rtf += '}';
    return rtf;
}

} // namespace kestovane
