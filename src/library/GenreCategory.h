#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The genre groups of the library; the title is the identity.
enum class GenreCategory {
    all,
    alternative,
    pop,
    indie,
    rock,
    edm,
    hipHop,
    rnb,
    country,
    jazz,
    folk,
    classical,
    metal,
    soundtrack,
    holiday,
    spokenWord,
    other,
    unknown,
};

// The eighteen categories in declaration order.
QList<GenreCategory> allGenreCategories();
QString title(GenreCategory category);
// Exactly one of the titles (case-sensitive), else nothing.
std::optional<GenreCategory> genreCategoryFromTitle(const QString& text);

// The category of a song's genre text: unknown when absent or blank after folding and trimming;
// else the first keyword of the table found anywhere in the folded text; else other. Never all.
// Any thread; reads the current locale.
GenreCategory classifyGenre(const std::optional<QString>& genre);

} // namespace kestovane
