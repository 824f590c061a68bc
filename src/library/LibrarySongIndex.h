#pragma once

#include "library/Song.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestovane {

// A song's texts prepared for the library browser's search and sort: folded once when the index
// is built, so a keystroke compares plain text only. Only ever replaced as a whole.
struct LibrarySongIndex {
    QUuid id;
    QString artistKey;
    QString titleKey;
    QString albumKey; // empty without an album
    QString genreKey; // empty without a genre
    // The title of the song's genre category, not folded ("Hip-Hop").
    QString normalizedGenre;
    // 0 without a usable duration.
    double durationSeconds = 0;
    std::optional<QString> customBucketKey;
    std::optional<QDateTime> importedAt;
    // searchComponents joined with U+001F.
    QString searchBlob;
    // Always five: the folded title, artist, album, genre and genre category title.
    QStringList searchComponents;
};

// Case and diacritics folded in the current locale (width kept), trimmed, lower-cased:
// " Élan VITAL " gives "elan vital". Any thread.
QString foldedLibraryKey(const QString& text);

// The index record of one song. Any thread.
LibrarySongIndex makeLibrarySongIndex(const Song& song);

} // namespace kestovane
