#include "library/LibrarySongIndex.h"

#include "library/GenreCategory.h"
#include "platform/foundation/TextFolding.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace kestovane {

namespace {

const QChar kUnitSeparator(0x1F);

// Whether the current locale lower-cases ASCII letters as plain ASCII: all but those whose dotted
// and dotless i change the ASCII letters too.
bool localeLowersAsciiPlainly()
{
    const QLocale::Language language = QLocale().language();
    return language != QLocale::Turkish && language != QLocale::Azerbaijani;
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// Trimmed and lower-cased in one pass, for text known to be ASCII.
QString lowerTrimmedAscii(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace()) {
        ++begin;
    }
    while (end > begin && text[end - 1].isSpace()) {
        --end;
    }
    QString result(end - begin, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        *out++ = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return result;
}

// Plain ASCII has no diacritics and no composed forms: there, lower-casing is the whole fold.
QString foldKey(const QString& text, bool plainAsciiLocale)
{
    if (plainAsciiLocale && isAscii(text)) {
        return lowerTrimmedAscii(text);
    }
    return foldedText(text).trimmed().toLower();
}

// The category titles are plain ASCII, so outside the dotted-i locales their fold is fixed.
QString foldedCategoryTitle(GenreCategory category, bool plainAsciiLocale)
{
    static const std::array<QString, 18> lowered = [] {
        std::array<QString, 18> titles;
        for (GenreCategory each : allGenreCategories()) {
            titles[std::size_t(each)] = title(each).toLower();
        }
        return titles;
    }();
    return plainAsciiLocale ? lowered[std::size_t(category)] : foldKey(title(category), false);
}

} // namespace

QString foldedLibraryKey(const QString& text)
{
    return foldKey(text, localeLowersAsciiPlainly());
}

LibrarySongIndex makeLibrarySongIndex(const Song& song)
{
    const bool plainAscii = localeLowersAsciiPlainly();
    LibrarySongIndex record;
    record.id = song.id;
    record.artistKey = foldKey(song.artist, plainAscii);
    record.titleKey = foldKey(song.title, plainAscii);
    record.albumKey = foldKey(song.albumName.value_or(QString()), plainAscii);
    record.genreKey = foldKey(song.genre.value_or(QString()), plainAscii);
    // The genre key is the genre already folded and trimmed: classify it without folding again.
    const GenreCategory category = song.genre ? classifyFoldedGenre(record.genreKey) : GenreCategory::unknown;
    record.normalizedGenre = title(category);
    const double seconds = song.durationSeconds.value_or(0.0);
    record.durationSeconds = seconds >= 0 ? seconds : 0.0; // NaN fails the test too
    if (song.customBucket) {
        QString key = foldKey(*song.customBucket, plainAscii);
        if (!key.isEmpty()) {
            record.customBucketKey = std::move(key);
        }
    }
    record.importedAt = song.importedAt;
    record.searchComponents = {record.titleKey, record.artistKey, record.albumKey, record.genreKey, foldedCategoryTitle(category, plainAscii)};
    record.searchBlob = record.searchComponents.join(kUnitSeparator);
    return record;
}

} // namespace kestovane
