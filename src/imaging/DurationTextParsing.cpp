#include "imaging/DurationTextParsing.h"

#include <QStringTokenizer>
#include <QStringView>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace kestovane {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the whole text is one C-locale decimal number:
// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
bool isPlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    const auto skipDigits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t mantissaDigits = skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += skipDigits();
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (skipDigits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace

// Durations are read for every row of a long log on each schedule pass, so a piece is copied
// into a buffer on the stack, never into a heap string.
std::optional<double> parseDurationPiece(QStringView piece)
{
    constexpr qsizetype kShortPiece = 64;
    std::array<char, kShortPiece> buffer{};
    std::string longPiece; // only for a piece that does not fit the buffer
    char* characters = buffer.data();
    if (piece.size() > kShortPiece) {
        longPiece.resize(std::size_t(piece.size()));
        characters = longPiece.data();
    }
    for (qsizetype i = 0; i < piece.size(); ++i) {
        // Anything outside ASCII cannot be part of a plain decimal.
        if (piece[i].unicode() > 0x7F) {
            return std::nullopt;
        }
        characters[i] = char(piece[i].unicode());
    }
    const std::string_view text(characters, std::size_t(piece.size()));
    if (!isPlainDecimal(text)) {
        return std::nullopt;
    }
    // from_chars takes no leading '+' and is independent of the process locale.
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // Overflow and underflow are refused rather than turned into infinities or silent zeros.
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDurationText(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    // Minutes and seconds: exactly two of the non-empty pieces between colons read as numbers.
    std::array<double, 2> numbers{};
    int count = 0;
    for (const QStringView piece : QStringView(*text).tokenize(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const auto number = parseDurationPiece(piece)) {
            if (count == 2) {
                return std::nullopt;
            }
            numbers[std::size_t(count++)] = *number;
        }
    }
    if (count != 2) {
        return std::nullopt;
    }
    const double total = numbers[0] * 60 + numbers[1];
    // Two huge but finite parts can still add up to infinity, which no caller can use.
    if (!std::isfinite(total)) {
        return std::nullopt;
    }
    return total;
}

} // namespace kestovane
