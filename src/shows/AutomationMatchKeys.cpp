/*
 * Folds titles and artist credits into keys that compare as plain text, and finds the artists they
 * name. The functions ending in OfMatchKey expect text that matchKey() has already folded, because
 * the separator and marker tables are lower case and are searched case-sensitively. A key gets a
 * blank at each end before the search, and the pieces found are trimmed again. itemArtistKeys()
 * joins both routes, the credit and the artist featured in the title.
 */
#include "shows/AutomationMatchKeys.h"

#include "platform/foundation/TextFolding.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace kestovane::PlayoutAutomationScheduler {

namespace {

// Replaced one after another, so " feat. " goes before " feat " can see it.
constexpr std::array<const char*, 12> kArtistSeparators = {" featuring ", " feat. ", " feat ", " ft. ", " ft ",
    " and ", " with ", " x ", " vs ", " + ", " / ", " & "};
constexpr std::array<char16_t, 6> kArtistSeparatorCharacters = {u',', u';', u'(', u')', u'[', u']'};
constexpr std::array<const char*, 6> kFeatureMarkers = {" featuring ", " feat. ", " feat ", " ft. ", " ft ", " with "};
constexpr std::array<const char*, 4> kFeatureEnds = {")", "]", "-", " | "};

QString spaced(const QString& key)
{
    // The added blanks let a word at the very start or end match, as in "feat. ana", which holds
    // no " feat. " until it is spaced.
    return u' ' + key + u' ';
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// At least two characters as a reader counts them (an accent written apart counts with its letter).
bool hasTwoCharacters(const QString& piece)
{
    if (piece.size() < 2) {
        return false;
    }
    // The size of ASCII text already serves as its count, which spares the slower grapheme count.
    return isAscii(piece) || graphemeCount(piece) >= 2;
}

} // namespace

QString matchKey(const QString& text)
{
    return foldedTrimmedText(text);
}

QSet<QString> artistKeys(const QString& artist)
{
    return artistKeysOfMatchKey(matchKey(artist));
}

QSet<QString> artistKeysOfMatchKey(const QString& key)
{
    QString joined = spaced(key);
    for (const char* separator : kArtistSeparators) {
        // The blanks around a separator go with it: " ana feat. bo & cy " becomes " ana|bo & cy "
        // and then " ana|bo|cy ".
        joined.replace(QLatin1String(separator), QStringLiteral("|"));
    }
    for (const char16_t character : kArtistSeparatorCharacters) {
        joined.replace(QChar(character), QLatin1Char('|'));
    }
    QSet<QString> keys;
    for (const QString& piece : joined.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        // Tested after trimming, since the first and last pieces still carry the blanks of
        // spaced().
        if (hasTwoCharacters(name) && name != QLatin1String("unknown")) {
            keys.insert(name);
        }
    }
    return keys;
}

std::optional<QString> featuredArtist(const QString& title)
{
    return featuredArtistOfMatchKey(matchKey(title));
}

std::optional<QString> featuredArtistOfMatchKey(const QString& titleKey)
{
    // Most titles hold none of the words; they need no spaced copy.
    if (!titleKey.contains(QLatin1String("feat")) && !titleKey.contains(QLatin1String("ft"))
        && !titleKey.contains(QLatin1String("with"))) {
        return std::nullopt;
    }
    const QString text = spaced(titleKey);
    for (const char* marker : kFeatureMarkers) {
        const QLatin1String word(marker);
        const qsizetype at = text.indexOf(word);
        if (at < 0) {
            continue;
        }
        QStringView name = QStringView(text).mid(at + word.size());
        for (const char* end : kFeatureEnds) {
            // Each cut shortens what the next one searches, so the earliest end wins whatever the
            // table order: "guest - live)" loses ")" first, then becomes "guest ".
            const qsizetype cut = name.indexOf(QLatin1String(end));
            if (cut >= 0) {
                name = name.first(cut);
            }
        }
        name = name.trimmed();
        // An empty name moves on to the next marker: "song feat. - with ana" has nothing between
        // "feat." and "-", so " with " gives "ana".
        if (!name.isEmpty()) {
            return name.toString();
        }
    }
    return std::nullopt;
}

QSet<QString> itemArtistKeys(const std::optional<QString>& artist, const QString& title)
{
    QSet<QString> keys;
    if (artist && !artist->isEmpty()) {
        keys = artistKeys(*artist);
    }
    if (const auto featured = featuredArtist(title)) {
        // The featured text is split like a credit, so "song feat. ana & bo" adds two keys.
        keys.unite(artistKeys(*featured));
    }
    return keys;
}

} // namespace kestovane::PlayoutAutomationScheduler
