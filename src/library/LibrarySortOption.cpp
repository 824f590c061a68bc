/*
 * Maps each sort option to a text and back. The reverse lookup tries the listed options one by one
 * and compares their texts, so the spellings stand in one place.
 */
#include "library/LibrarySortOption.h"

namespace kestovane {

QList<LibrarySortOption> allLibrarySortOptions()
{
    return {LibrarySortOption::artist, LibrarySortOption::title, LibrarySortOption::album,
        LibrarySortOption::genre, LibrarySortOption::duration};
}

QString rawValue(LibrarySortOption option)
{
    switch (option) {
    case LibrarySortOption::artist:
        return QStringLiteral("artist");
    case LibrarySortOption::title:
        return QStringLiteral("title");
    case LibrarySortOption::album:
        return QStringLiteral("album");
    case LibrarySortOption::genre:
        return QStringLiteral("genre");
    case LibrarySortOption::duration:
        // Leaves the switch for the final return, so that the function returns a text on every
        // path.
        break;
    }
    return QStringLiteral("duration");
}

std::optional<LibrarySortOption> librarySortOptionFromRawValue(const QString& text)
{
    for (LibrarySortOption option : allLibrarySortOptions()) {
        if (rawValue(option) == text) {
            return option;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
