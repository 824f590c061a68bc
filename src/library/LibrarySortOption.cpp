#include "library/LibrarySortOption.h"

#include <array>

namespace kestovane {

namespace {

constexpr std::array<const char*, 5> kRawValues{"artist", "title", "album", "genre", "duration"};

const QString& primaryKey(const LibrarySongIndex& record, LibrarySortOption option)
{
    switch (option) {
    case LibrarySortOption::artist:
        return record.artistKey;
    case LibrarySortOption::album:
        return record.albumKey;
    case LibrarySortOption::genre:
        return record.genreKey;
    case LibrarySortOption::title:
    case LibrarySortOption::duration:
        break;
    }
    return record.titleKey;
}

// -1, 0 or 1 in the direction asked for. The keys are composed (NFC) by the fold, so equal text
// is equal code points.
int directed(int comparison, bool ascending)
{
    const int sign = comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
    return ascending ? sign : -sign;
}

} // namespace

QList<LibrarySortOption> allLibrarySortOptions()
{
    return {LibrarySortOption::artist, LibrarySortOption::title, LibrarySortOption::album, LibrarySortOption::genre,
        LibrarySortOption::duration};
}

QString rawValue(LibrarySortOption option)
{
    return QString::fromLatin1(kRawValues[std::size_t(option)]);
}

std::optional<LibrarySortOption> librarySortOptionFromRawValue(const QString& text)
{
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (text == QLatin1String(kRawValues[i])) {
            return LibrarySortOption(i);
        }
    }
    return std::nullopt;
}

bool libraryIndexPrecedes(const LibrarySongIndex& lhs, const LibrarySongIndex& rhs, LibrarySortOption option, bool ascending)
{
    if (option == LibrarySortOption::duration && lhs.durationSeconds != rhs.durationSeconds) {
        return ascending ? lhs.durationSeconds < rhs.durationSeconds : rhs.durationSeconds < lhs.durationSeconds;
    }
    if (const int primary = directed(primaryKey(lhs, option).compare(primaryKey(rhs, option)), ascending)) {
        return primary < 0;
    }
    return directed(lhs.titleKey.compare(rhs.titleKey), ascending) < 0;
}

} // namespace kestovane
