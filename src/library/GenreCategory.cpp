/*
 * Sorts a song's free genre text into one of a fixed set of groups, and converts groups to and
 * from their display titles. Title conversion casts between an enum value and a position in the
 * title array, so the two lists must keep the same order. Classification folds the text, then
 * walks a keyword table whose row order decides between several matches.
 */
#include "library/GenreCategory.h"

#include "platform/foundation/TextFolding.h"

#include <array>
#include <initializer_list>

namespace kestovane {

namespace {

// Indexed by the enum's value: hipHop is 6, so its title must stay at position 6. A category
// inserted in the enum needs its title at the same place.
constexpr std::array<const char*, 18> kTitles{
    "All Genres", "Alternative", "Pop", "Indie", "Rock", "EDM", "Hip-Hop", "R&B", "Country", "Jazz", "Folk",
    "Classical", "Metal", "Soundtrack", "Holiday", "Spoken Word", "Other", "Unknown Genre",
};

struct KeywordRow {
    GenreCategory category;
    // Written in folded form, because the search for them in the folded text is case-sensitive.
    std::initializer_list<const char*> keywords;
};

// Tested top to bottom; "rock" last, after the buckets whose names often come with it.
const std::array<KeywordRow, 15> kKeywordTable{{
    {GenreCategory::alternative, {"altern", "alt rock"}},
    {GenreCategory::indie, {"indie"}},
    {GenreCategory::pop, {"pop", "synthpop"}},
    {GenreCategory::edm, {"edm", "electro", "dance", "house", "techno", "trance", "dubstep"}},
    {GenreCategory::hipHop, {"hip hop", "hip-hop", "rap", "trap"}},
    {GenreCategory::rnb, {"r&b", "rnb", "soul", "neo soul"}},
    {GenreCategory::country, {"country", "americana"}},
    {GenreCategory::jazz, {"jazz", "swing", "blues"}},
    {GenreCategory::folk, {"folk", "acoustic", "singer-songwriter"}},
    {GenreCategory::classical, {"classic", "orchestra", "opera"}},
    {GenreCategory::metal, {"metal", "hardcore"}},
    {GenreCategory::soundtrack, {"score", "soundtrack", "film", "stage"}},
    {GenreCategory::holiday, {"christmas", "holiday"}},
    {GenreCategory::spokenWord, {"podcast", "spoken", "talk", "comedy"}},
    {GenreCategory::rock, {"rock", "punk", "grunge"}},
}};

} // namespace

QList<GenreCategory> allGenreCategories()
{
    QList<GenreCategory> categories;
    for (std::size_t i = 0; i < kTitles.size(); ++i) {
        categories.append(GenreCategory(i));
    }
    return categories;
}

QString title(GenreCategory category)
{
    return QString::fromUtf8(kTitles[std::size_t(category)]);
}

std::optional<GenreCategory> genreCategoryFromTitle(const QString& text)
{
    for (std::size_t i = 0; i < kTitles.size(); ++i) {
        if (text == QString::fromUtf8(kTitles[i])) {
            return GenreCategory(i);
        }
    }
    return std::nullopt;
}

GenreCategory classifyGenre(const std::optional<QString>& genre)
{
    if (!genre) {
        return GenreCategory::unknown;
    }
    const QString folded = foldedTrimmedText(*genre);
    if (folded.isEmpty()) {
        return GenreCategory::unknown;
    }
    // Keywords match as substrings and the first hit ends the search: "Alternative Rock" holds
    // "altern", so it becomes alternative before the rock row is reached.
    for (const KeywordRow& row : kKeywordTable) {
        for (const char* keyword : row.keywords) {
            if (folded.contains(QLatin1String(keyword))) {
                return row.category;
            }
        }
    }
    return GenreCategory::other;
}

} // namespace kestovane
