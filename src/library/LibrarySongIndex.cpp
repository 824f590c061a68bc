#include "library/LibrarySongIndex.h"

#include "library/GenreCategory.h"
#include "platform/foundation/TextFolding.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace kestovane {

namespace {

const QChar kUnitSeparator(0x1F);

// Plain ASCII has no diacritics and no composed forms: lower-casing is the whole fold, except in
// the locales whose dotted and dotless i change the ASCII letters too.
bool foldsAsPlainAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    const QLocale::Language language = QLocale().language();
    return language != QLocale::Turkish && language != QLocale::Azerbaijani;
}

const QString& foldedCategoryTitle(GenreCategory category)
{
    thread_local std::array<QString, 18> folded;
    thread_local QString localeName;
    if (localeName != QLocale().name() || folded[0].isEmpty()) {
        for (GenreCategory each : allGenreCategories()) {
            folded[std::size_t(each)] = foldedLibraryKey(title(each));
        }
        localeName = QLocale().name();
    }
    return folded[std::size_t(category)];
}

} // namespace

QString foldedLibraryKey(const QString& text)
{
    if (foldsAsPlainAscii(text)) {
        return text.trimmed().toLower();
    }
    return foldedText(text).trimmed().toLower();
}

LibrarySongIndex makeLibrarySongIndex(const Song& song)
{
    LibrarySongIndex record;
    record.id = song.id;
    record.artistKey = foldedLibraryKey(song.artist);
    record.titleKey = foldedLibraryKey(song.title);
    record.albumKey = foldedLibraryKey(song.albumName.value_or(QString()));
    record.genreKey = foldedLibraryKey(song.genre.value_or(QString()));
    const GenreCategory category = classifyGenre(song.genre);
    record.normalizedGenre = title(category);
    const double seconds = song.durationSeconds.value_or(0.0);
    record.durationSeconds = seconds >= 0 ? seconds : 0.0; // NaN fails the test too
    if (song.customBucket) {
        QString key = foldedLibraryKey(*song.customBucket);
        if (!key.isEmpty()) {
            record.customBucketKey = std::move(key);
        }
    }
    record.importedAt = song.importedAt;
    record.searchComponents = {record.titleKey, record.artistKey, record.albumKey, record.genreKey, foldedCategoryTitle(category)};
    record.searchBlob = record.searchComponents.join(kUnitSeparator);
    return record;
}

} // namespace kestovane
