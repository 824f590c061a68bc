#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// The scalar pieces of JSON text as the JSON tree reads them, with the answers Qt's parser gives.
namespace kestovane {

// Resolves the escapes of a string's raw text (between its quotes) into UTF-8, as Qt does: the
// usual escapes, \uXXXX with surrogate pairs joined and an unpaired surrogate read as "?", and any
// other ASCII character after a backslash standing for itself. False for a \u without four hex
// digits or a backslash before a non-ASCII byte. `out` may be null to only check the text.
bool unescapeJsonText(std::string_view raw, QByteArray* out);

// The text of a string's raw text that holds escapes, as Qt's parser reads such a string: each
// \uXXXX is one UTF-16 code unit as written (an unpaired surrogate stays one, a pair joins), and
// nothing is dropped (a leading U+FEFF stays). The text was checked when parsed.
QString unescapedJsonString(std::string_view raw);

struct JsonNumber {
    bool integer = false; // held exactly in `whole`
    qint64 whole = 0;
    double value = 0.0;
};

// A number token (trailing white space allowed) by the grammar Qt reads: an optional minus,
// "0" or digits (or none: ".5"), an optional fraction, an optional exponent. Nothing for text that
// is not such a number or that overflows or underflows a double. Whole numbers inside the 64-bit
// range, written with or without fraction, come back as integers.
std::optional<JsonNumber> parseJsonNumber(std::string_view token);

// Reads the number whose text starts at `text`, inside an array whose numbers were all checked
// when the document was parsed (so it ends at a separator, white space or the closing bracket),
// and moves `text` on to the next number (to the closing bracket after the last one).
JsonNumber takeListedJsonNumber(const char*& text);

// The double as a 64-bit whole number when it has no fraction and lies in range.
std::optional<qint64> wholeNumberOf(double value);

// Standard Base64 straight from the text's bytes (padding optional); nothing when other
// characters are there.
std::optional<QByteArray> bytesFromBase64(std::string_view text);

} // namespace kestovane
