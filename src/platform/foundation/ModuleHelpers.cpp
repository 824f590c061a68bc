/*
 * Converts between hex text and colours, checks for a sandbox marker file and hands bookmark data
 * on to Bookmarks. Reading a colour trims the text, checks its length, folds the digits into one
 * 32-bit value and splits that into channels. No state is kept between calls.
 */
#include "platform/foundation/ModuleHelpers.h"

#include "platform/foundation/Bookmarks.h"

#include <QChar>
#include <QFileInfo>

#include <cmath>

namespace kestovane {

namespace {

bool isAlphanumeric(char32_t codePoint)
{
    // Letters (with their combining marks) and numbers of every script, as the platform's
    // alphanumeric character set counts them.
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QString trimmedToAlphanumerics(const QString& text)
{
    // Code points, not UTF-16 units, so that a letter stored as a surrogate pair is judged whole.
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype end = codePoints.size();
    while (first < end && !isAlphanumeric(codePoints[first])) {
        ++first;
    }
    // Stops at `first`, so text without a letter or number gives an empty string.
    while (end > first && !isAlphanumeric(codePoints[end - 1])) {
        --end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData() + first), end - first);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    // Trimming keeps letters and numbers of every script; those outside ASCII hex are refused
    // here.
    return -1;
}

int roundedByte(float component)
{
    // Rounds rather than truncates: 0.5 gives 127.5 and so 128, written as 80.
    return static_cast<int>(std::round(static_cast<double>(component) * 255.0));
}

} // namespace

bool isAppSandboxed(const QString& sandboxMarkerPath)
{
    return QFileInfo::exists(sandboxMarkerPath);
}

std::optional<QUrl> resolveSecurityScopedBookmark(const QByteArray& bookmarkData)
{
    return Bookmarks::resolve(bookmarkData);
}

std::optional<QColor> colorFromHex(const QString& text)
{
    const QString digits = trimmedToAlphanumerics(text);
    if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Eight digits fill the 32 bits exactly, so no digit is shifted out.
        value = (value << 4) | static_cast<quint32>(digit);
    }
    if (digits.size() == 6) {
        return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 255);
    }
    // Alpha takes the lowest byte here, which moves red up to the top one: "0A84FF80" has red 0x0A
    // and alpha 0x80.
    return QColor::fromRgb((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<QString> hexString(const QColor& color)
{
    if (!color.isValid()) {
        return std::nullopt;
    }
    // Hsv, Cmyk, Hsl and extended-range colours are brought into plain RGB first, which also
    // keeps every component inside 0...1.
    const QColor rgb = color.toRgb();
    return QString::asprintf("#%02X%02X%02X", roundedByte(rgb.redF()), roundedByte(rgb.greenF()), roundedByte(rgb.blueF()));
}

} // namespace kestovane
