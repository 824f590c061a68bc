#include "library/charts/ChartMatching.h"

#include "platform/foundation/TextFolding.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestovane {

namespace {

bool isApostrophe(char16_t c)
{
    return c == u'\u2019' || c == u'\'' || c == u'`';
}

bool isKeptMark(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'&' || c == u',' || c == u'-' || c == u'('
        || c == u')' || c == u'[' || c == u']';
}

// Ends with one of the words a trailing version word may be, or holds a separate "w".
bool mayHaveTrailingNote(const QString& text)
{
    static const QLatin1StringView kEndings[] = {QLatin1StringView("edit"), QLatin1StringView("version"),
        QLatin1StringView("clean"), QLatin1StringView("explicit"), QLatin1StringView("remastered"),
        QLatin1StringView("remaster")};
    for (const QLatin1StringView ending : kEndings) {
        if (text.endsWith(ending)) {
            return true;
        }
    }
    return text.contains(QLatin1StringView(" w "));
}

} // namespace

// Folded and lower-cased, then in one pass: apostrophes removed without a space, every other
// character than a–z, digits, "&", ",", "-" and brackets a space, runs of spaces one, both ends
// trimmed. The same as replacing "[’'`]" by nothing, "[^a-z0-9&,\s\-\(\)\[\]]" by a space and
// "\s+" by a space, without three passes of patterns over every song of the library.
QString normalizedMatchText(const QString& text)
{
    const QString folded = foldedText(text).toLower();
    QString normalized;
    normalized.reserve(folded.size());
    bool pendingSpace = false;
    for (const QChar character : folded) {
        const char16_t c = character.unicode();
        if (isApostrophe(c)) {
            continue;
        }
        if (isKeptMark(c)) {
            if (pendingSpace && !normalized.isEmpty()) {
                normalized.append(u' ');
            }
            pendingSpace = false;
            normalized.append(character);
        } else {
            pendingSpace = true;
        }
    }
    return normalized;
}

QString normalizedChartTitle(const QString& title)
{
    static const QRegularExpression bracketedNote(QStringLiteral(
        "\\s*[\\(\\[]\\s*(radio edit|single version|album version|clean|explicit|edit|remastered|remaster|mono|stereo|"
        "feat\\.?.*|featuring .*|ft\\.?.*|w .*|w\\/ .*|with .*)\\s*[\\)\\]]"));
    static const QRegularExpression dashTail(QStringLiteral(
        "\\s+-\\s+(remaster|remastered|radio edit|edit|single version|album version|clean|explicit).*$"));
    static const QRegularExpression trailingWord(QStringLiteral(
        "\\s+(radio edit|single version|album version|clean|explicit|edit|remastered|remaster|w .*)$"));
    QString normalized = normalizedMatchText(title);
    // Each pattern runs only where its cheap sign is in the text: most titles carry no note.
    if (normalized.contains(u'(') || normalized.contains(u'[')) {
        normalized.remove(bracketedNote);
    }
    if (normalized.contains(QLatin1StringView(" - "))) {
        normalized.remove(dashTail);
    }
    if (mayHaveTrailingNote(normalized)) {
        normalized.remove(trailingWord);
    }
    return normalized.trimmed();
}

QStringList chartArtistNames(const QString& artist)
{
    static const QLatin1StringView kSeparators[] = {
        QLatin1StringView(" featuring "), QLatin1StringView(" feat "), QLatin1StringView(" ft "),
        QLatin1StringView(" with "), QLatin1StringView(" w "), QLatin1StringView(" x "), QLatin1StringView(" & "),
    };
    QString text = normalizedMatchText(artist);
    for (const QLatin1StringView separator : kSeparators) {
        text.replace(separator, QLatin1StringView(","));
    }
    QStringList names;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QStringList chartMatchKeys(const QString& title, const QString& artist)
{
    const QString normalizedTitle = normalizedChartTitle(title);
    if (normalizedTitle.isEmpty()) {
        return {};
    }
    const QStringList names = chartArtistNames(artist);
    if (names.isEmpty()) {
        return {normalizedTitle + u'|'};
    }
    // One key per name in the names' ascending order, so a match never depends on hashing.
    QStringList keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.append(normalizedTitle + u'|' + name);
    }
    return keys;
}

} // namespace kestovane
