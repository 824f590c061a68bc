#include "imaging/DurationTextParsing.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace kestovane {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the whole text is one C-locale decimal number:
// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
bool isPlainDecimal(const std::string& text)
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

std::optional<double> parseDurationPiece(const QString& piece)
{
    // Anything outside ASCII cannot be part of a plain decimal; toLatin1 would turn it into '?'.
    for (const QChar c : piece) {
        if (c.unicode() > 0x7F) {
            return std::nullopt;
        }
    }
    const std::string text = piece.toStdString();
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
    std::vector<double> numbers;
    for (const QString& piece : text->split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const auto number = parseDurationPiece(piece)) {
            numbers.push_back(*number);
        }
    }
    if (numbers.size() != 2) {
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
