// Matching chart rows to library songs: the normalised title and artist names, the keys, and
// which song the index keeps.

#include "library/charts/ChartMatchIndex.h"
#include "library/charts/ChartMatching.h"

#include <QHash>

#include <gtest/gtest.h>

namespace kestovane {
namespace {

// The id is left as Song creates it. The index test tells songs with the same title and artist
// apart by that id alone.
Song song(const QString& title, const QString& artist)
{
    Song s;
    s.title = title;
    s.artist = artist;
    return s;
}

// Version notes go whether they stand in brackets, after a dash or as a last word, so "Halo (Radio
// Edit)" and "Halo Edit" both become "halo". "Edit" alone stays, since it is the whole title.
// Accents are folded, apostrophes vanish without leaving a gap, and runs of tabs, dashes and
// no-break spaces shrink to one space. A title with no Latin letters, such as the last case,
// becomes empty.
TEST(ChartMatchingTest, TitlesLoseVersionAndFeaturingNotes)
{
    const struct {
        QString title;
        QString normalized;
    } cases[] = {
        {QStringLiteral("Beyoncé’s Song"), "beyonces song"},
        {"Halo (Radio Edit)", "halo"},
        {"Halo [feat. Someone Else]", "halo"},
        {"Halo - Remastered 2011", "halo"},
        {"Edit", "edit"},
        {"Halo Edit", "halo"},
        {"Halo w Name Here", "halo"},
        {"Rock & Roll, Part 2", "rock & roll, part 2"},
        {"Don't Stop!", "dont stop"},
        {QStringLiteral("  Tab\tand \u2013 dash\u00a0(Mono) "), "tab and dash"},
        {QStringLiteral("東京"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedChartTitle(c.title), c.normalized) << c.title.toStdString();
    }
}

// A lone "x" splits only between two names: "Ana x Bo" gives two, while "Malcolm x" and "x
// Ambassadors" stay whole. The word "and" does not split, so "Simon and Garfunkel" is one name.
TEST(ChartMatchingTest, ArtistsSplitOnlyAtWholeSeparatorWords)
{
    const struct {
        QString artist;
        QStringList names;
    } cases[] = {
        {"Ana & Bo", {"ana", "bo"}},
        {"Simon and Garfunkel", {"simon and garfunkel"}},
        {"Ana feat. Bo", {"ana", "bo"}},
        {"Ana w/ Bo", {"ana", "bo"}},
        {"Ana ft Bo, Cy", {"ana", "bo", "cy"}},
        {"Malcolm x", {"malcolm x"}},
        {"x Ambassadors", {"x ambassadors"}},
        {"Ana x Bo", {"ana", "bo"}},
        {"!!!", {}},
        {QStringLiteral("Beyoncé"), {"beyonce"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chartArtistNames(c.artist), c.names) << c.artist.toStdString();
    }
    // An artist without a usable name still gives one key with nothing after the bar, but a title
    // that normalises to nothing gives no keys at all, so such a row cannot match.
    EXPECT_EQ(chartMatchKeys("Song", "!!!"), QStringList{"song|"});
    EXPECT_EQ(chartMatchKeys(QStringLiteral("東京"), "Ana"), QStringList{});
    EXPECT_EQ(chartMatchKeys("Song (Clean)", "Zed & Ana"), (QStringList{"song|ana", "song|zed"})) << "names in ascending order";
}

// The index finds, for a key, the first song in library order that has it; a song the library no
// longer holds is passed over, and a key no song has finds nothing.
TEST(ChartMatchingTest, TheIndexFindsTheFirstSongWithAKey)
{
    const Song first = song("Halo", "Ana");
    const Song second = song("HALO (Remastered)", "ana");
    const Song bo = song("Duet", "Bo");
    const Song zed = song("Duet", "Zed");
    const Song gone = song("Gone", "Cy");
    const Song cy = song("GONE", "cy");
    // The order matters: zed stands before bo, and gone before cy, which has the same key.
    const ChartMatchIndex index({first, second, zed, bo, gone, cy});
    QHash<QUuid, Song> library;
    // The song called gone is in the index but left out of the library, as if it had been removed
    // after the index was built.
    for (const Song& held : {first, second, zed, bo, cy}) {
        library.insert(held.id, held);
    }
    // The pointer leads into the hash, so the library must not change while a found song is in
    // use.
    const auto songOf = [&](const QUuid& id) -> const Song* {
        const auto held = library.constFind(id);
        return held == library.constEnd() ? nullptr : &*held;
    };
    const auto idOf = [&](const QString& key) {
        const Song* found = index.find(key, songOf);
        return found ? found->id : QUuid();
    };

    EXPECT_EQ(idOf("halo|ana"), first.id);
    const QStringList duetKeys = chartMatchKeys("Duet", "Zed feat. Bo");
    ASSERT_EQ(duetKeys.size(), 2);
    // Bo wins although Zed comes first in the index, because the keys are tried in name order and
    // "duet|bo" sorts before "duet|zed".
    EXPECT_EQ(idOf(duetKeys.first()), bo.id) << "the first key in name order wins";
    EXPECT_EQ(idOf(duetKeys.last()), zed.id);
    EXPECT_EQ(idOf("gone|cy"), cy.id) << "the first song with the key is no longer in the library";
    // Both halves occur in the library, but no single song has them together.
    EXPECT_EQ(idOf("halo|bo"), QUuid());
    EXPECT_EQ(idOf("halo"), QUuid()) << "a part of a key is not a key";
}

} // namespace
} // namespace kestovane
