#include "platform/foundation/JsonText.h"

#include <QString>
#include <QUtf8StringView>

#include <array>
#include <charconv>
#include <cmath>

namespace kestovane {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The code unit of the \uXXXX escape starting at raw[at] (the backslash), or -1.
int escapedUnit(std::string_view raw, std::size_t at)
{
    if (at + 6 > raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(raw[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

char simpleEscape(char c)
{
    switch (c) {
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return c; // '"', '\\', '/' and, as Qt reads it, any other ASCII character
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t at)
{
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

constexpr std::array<signed char, 256> makeBase64Table()
{
    std::array<signed char, 256> table{};
    for (auto& value : table) {
        value = -1;
    }
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[std::size_t(uchar(alphabet[i]))] = static_cast<signed char>(i);
    }
    return table;
}

constexpr std::array<signed char, 256> kBase64Values = makeBase64Table();

std::optional<QByteArray> bytesFromUnusualBase64(std::string_view text)
{
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

} // namespace

bool unescapeJsonText(std::string_view raw, QByteArray* out)
{
    if (out) {
        out->clear();
        out->reserve(qsizetype(raw.size()));
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            if (out) {
                *out += c;
            }
            continue;
        }
        if (i + 1 >= raw.size() || uchar(raw[i + 1]) >= 0x80) {
            return false;
        }
        if (raw[i + 1] != 'u') {
            if (out) {
                *out += simpleEscape(raw[i + 1]);
            }
            ++i;
            continue;
        }
        const int unit = escapedUnit(raw, i);
        if (unit < 0) {
            return false;
        }
        i += 5;
        char32_t code = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapedUnit(raw, i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                i += 6;
            } else {
                code = U'?';
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            code = U'?';
        }
        if (out) {
            appendUtf8(*out, code);
        }
    }
    return true;
}

QString unescapedJsonString(std::string_view raw)
{
    QString text;
    text.reserve(qsizetype(raw.size()));
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = uchar(raw[i]);
        if (c == '\\' && i + 1 < raw.size()) {
            if (raw[i + 1] == 'u') {
                const int unit = escapedUnit(raw, i);
                text += QChar(char16_t(unit < 0 ? 0 : unit)); // checked when parsed
                i += 6;
            } else {
                text += QChar(uchar(simpleEscape(raw[i + 1])));
                i += 2;
            }
            continue;
        }
        // A run of text up to the next backslash, as UTF-8.
        std::size_t end = i;
        while (end < raw.size() && raw[end] != '\\') {
            ++end;
        }
        // Qt's UTF-8 conversion drops a U+FEFF at the start of what it converts; here it is text.
        if (end - i >= 3 && uchar(raw[i]) == 0xEF && uchar(raw[i + 1]) == 0xBB && uchar(raw[i + 2]) == 0xBF) {
            text += QChar(0xFEFF);
            i += 3;
        }
        text += QUtf8StringView(raw.data() + i, qsizetype(end - i)).toString();
        i = end;
    }
    return text;
}

namespace {

// The digits of a decimal without exponent, as one whole number, and how many follow the point.
struct DecimalDigits {
    bool negative = false;
    std::uint64_t digits = 0; // meaningful up to 19 digits
    std::size_t count = 0;
    std::size_t fraction = 0;
};

// Reads a sign, digits and a point from `at` on, up to `end` or the first other byte, which it
// returns.
const char* readDecimalDigits(const char* at, const char* end, DecimalDigits& read)
{
    if (at < end && *at == '-') {
        read.negative = true;
        ++at;
    }
    bool point = false;
    for (; at < end; ++at) {
        const char c = *at;
        if (isDigit(c)) {
            read.digits = read.digits * 10 + std::uint64_t(c - '0');
            ++read.count;
            read.fraction += point ? 1 : 0;
        } else if (c == '.') {
            point = true;
        } else {
            break;
        }
    }
    return at;
}

// The value of a decimal of at most 15 digits (a level or a time as stored): its digits make a
// whole number a double holds exactly, and so does the power of ten it is divided by, and one
// division of two exact doubles is rounded correctly, so the result is what a full conversion
// gives. Nothing for longer numbers. The digits were read from text that matched the number
// grammar.
std::optional<JsonNumber> exactDecimal(const DecimalDigits& read)
{
    constexpr std::size_t kMostDigits = 15;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
        1e11, 1e12, 1e13, 1e14, 1e15};
    if (read.count == 0 || read.count > kMostDigits) {
        return std::nullopt;
    }
    const std::uint64_t scale = std::uint64_t(kPowersOfTen[read.fraction]);
    JsonNumber number;
    if (read.digits % scale == 0) {
        number.integer = true;
        number.whole = qint64(read.digits / scale);
        number.whole = read.negative ? -number.whole : number.whole;
        number.value = double(number.whole);
        return number;
    }
    number.value = double(read.digits) / kPowersOfTen[read.fraction];
    number.value = read.negative ? -number.value : number.value;
    return number;
}

// A whole number token read as a decimal without exponent, when it is a short one.
std::optional<JsonNumber> shortDecimal(std::string_view token)
{
    DecimalDigits read;
    const char* end = token.data() + token.size();
    if (readDecimalDigits(token.data(), end, read) != end) {
        return std::nullopt;
    }
    return exactDecimal(read);
}

} // namespace

std::optional<JsonNumber> parseJsonNumber(std::string_view token)
{
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
        token.remove_suffix(1);
    }
    std::size_t at = 0;
    if (at < token.size() && token[at] == '-') {
        ++at;
    }
    at = at < token.size() && token[at] == '0' ? at + 1 : skipDigits(token, at);
    bool whole = true;
    if (at < token.size() && token[at] == '.') {
        whole = false;
        at = skipDigits(token, at + 1);
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        whole = false;
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
            ++at;
        }
        at = skipDigits(token, at);
    }
    if (at != token.size() || token.empty()) {
        return std::nullopt;
    }
    if (const std::optional<JsonNumber> exact = shortDecimal(token)) {
        return exact;
    }
    const char* first = token.data();
    const char* last = token.data() + token.size();
    JsonNumber number;
    if (whole) {
        const auto [end, error] = std::from_chars(first, last, number.whole);
        if (error == std::errc() && end == last) {
            number.integer = true;
            number.value = double(number.whole);
            return number;
        }
    }
    const auto [end, error] = std::from_chars(first, last, number.value);
    if (error != std::errc() || end != last || !std::isfinite(number.value)) {
        return std::nullopt;
    }
    if (const std::optional<qint64> exact = wholeNumberOf(number.value)) {
        number.integer = true;
        number.whole = *exact;
    }
    return number;
}

JsonNumber takeListedJsonNumber(const char*& text)
{
    constexpr std::ptrdiff_t kLongestShortDecimal = 40;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto isEnd = [&](char c) { return c == ',' || c == ']' || isSpace(c); };
    // The text was checked when the document was parsed: a short decimal is read in one look.
    DecimalDigits read;
    const char* end = readDecimalDigits(text, text + kLongestShortDecimal, read);
    std::optional<JsonNumber> number = isEnd(*end) ? exactDecimal(read) : std::nullopt;
    if (!number) {
        while (!isEnd(*end)) {
            ++end;
        }
        number = parseJsonNumber(std::string_view(text, std::size_t(end - text)));
    }
    while (isSpace(*end)) {
        ++end;
    }
    if (*end == ',') {
        ++end;
        while (isSpace(*end)) {
            ++end;
        }
    }
    text = end;
    return number.value_or(JsonNumber{});
}

std::optional<qint64> wholeNumberOf(double value)
{
    // 2^63 is the first double past the range; -2^63 is the last one inside it.
    constexpr double kPastRange = 9223372036854775808.0;
    if (!(value >= -kPastRange && value < kPastRange)) {
        return std::nullopt;
    }
    // The conversion drops the fraction; unlike std::trunc it needs no call into the maths
    // library, and this runs for every number read.
    const qint64 whole = qint64(value);
    if (double(whole) != value) {
        return std::nullopt;
    }
    return whole;
}

std::optional<QByteArray> bytesFromBase64(std::string_view text)
{
    // The common case (whole groups of four, padded at the end, nothing else) is decoded here;
    // anything unusual is left to Qt's decoder, which has the final word on what is accepted.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    if (text.size() % 4 != 0) {
        return bytesFromUnusualBase64(text);
    }
    const std::size_t groups = text.size() / 4;
    QByteArray bytes(qsizetype(groups * 3 - padding), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    const auto* in = reinterpret_cast<const uchar*>(text.data());
    const std::size_t fullGroups = padding > 0 ? groups - 1 : groups;
    int invalid = 0;
    for (std::size_t g = 0; g < fullGroups; ++g, in += 4, out += 3) {
        const int a = kBase64Values[in[0]];
        const int b = kBase64Values[in[1]];
        const int c = kBase64Values[in[2]];
        const int d = kBase64Values[in[3]];
        invalid |= a | b | c | d;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        out[0] = uchar(group >> 16);
        out[1] = uchar(group >> 8);
        out[2] = uchar(group);
    }
    if (padding > 0) {
        const int a = kBase64Values[in[0]];
        const int b = kBase64Values[in[1]];
        const int c = padding == 1 ? kBase64Values[in[2]] : 0;
        invalid |= a | b | c;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        out[0] = uchar(group >> 16);
        if (padding == 1) {
            out[1] = uchar(group >> 8);
        }
    }
    if (invalid < 0) {
        return bytesFromUnusualBase64(text);
    }
    return bytes;
}

} // namespace kestovane
