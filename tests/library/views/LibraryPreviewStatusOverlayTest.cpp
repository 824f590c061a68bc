// The preview card: what the music tab gives it, and how it draws it.

#include "library/views/LibraryPreviewStatusOverlay.h"
#include "library/views/MusicTabView.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "platform/views/NamedColor.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Adds nothing to the base fixture; the name groups the tests and gives them the common test
// setup.
class LibraryPreviewStatusOverlayTest : public KestovaneTest {
protected:
};

} // namespace

TEST_F(LibraryPreviewStatusOverlayTest, TheMusicTabGivesTheHintOrTheSongsLines)
{
    struct Case {
        const char* what;
        std::optional<QString> artist;
        std::optional<QString> duration;
        QString subtitle;
    };
    // The artist is trimmed, and a blank one disappears together with its slash. A missing
    // duration is shown as dashes instead of being left out, so the subtitle is never empty while
    // a song is selected.
    const Case cases[] = {
        {"artist and duration", " Band \n", "3:20", "Band / 3:20"},
        {"blank artist", "  ", "3:20", "3:20"},
        {"blank artist, no duration", "", std::nullopt, "--:--"},
        {"no duration", "Band", std::nullopt, "Band / --:--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        song.title = "Title";
        song.artist = c.artist.value_or(QString());
        song.duration = c.duration;
        // The flag says whether a preview is running and decides the primary label: Stop here,
        // Preview in the call without a song below.
        const auto values = MusicTabView::previewCardValues(song, true, "#0A84FF");
        EXPECT_EQ(values.subtitle, c.subtitle);
        EXPECT_TRUE(values.secondaryEnabled);
        EXPECT_EQ(values.primaryLabel, "Stop");
    }
    const auto none = MusicTabView::previewCardValues(std::nullopt, false, "#0A84FF");
    EXPECT_EQ(none.title, "Select a song");
    EXPECT_EQ(none.subtitle, "Use Space to preview and the arrows to move between tracks.");
    EXPECT_FALSE(none.secondaryEnabled);
    EXPECT_EQ(none.primaryLabel, "Preview");
}

TEST_F(LibraryPreviewStatusOverlayTest, DrawsTheBadgeInTheAccentAndKeepsLongTitlesOnOneLine)
{
    LibraryPreviewStatusOverlay card;
    // The fixed width is what makes the long title overflow later; a much wider card could show it
    // uncut.
    card.resize(640, 90);
    card.show();
    auto values = MusicTabView::previewCardValues(std::nullopt, false, "not hex");
    card.setValues(values);
    // Asks whether the badge is hidden within the card, whatever the state of the window around
    // it.
    EXPECT_FALSE(card.badge()->isVisibleTo(&card));
    EXPECT_FALSE(card.secondaryButton()->isEnabled());
    EXPECT_EQ(card.accentColor(), namedColor(NamedColor::accent)) << "unreadable text: the system accent";

    Song song;
    // Six repeats give 186 characters, too many for the card even at a smaller font.
    song.title = QString("A Very Long Title That Goes On ").repeated(6);
    song.artist = "Band";
    song.duration = "4:05";
    values = MusicTabView::previewCardValues(song, true, "#FF2D55");
    card.setValues(values);
    // Lets pending layout work finish before the title's text, font and height are measured.
    QApplication::processEvents();
    EXPECT_TRUE(card.badge()->isVisibleTo(&card));
    EXPECT_EQ(card.accentColor(), QColor("#FF2D55"));
    EXPECT_TRUE(card.secondaryButton()->isEnabled());
    EXPECT_TRUE(card.titleLabel()->text().endsWith(QChar(0x2026))) << "cut after shrinking";
    // Together with the ellipsis, this shows that the font shrinks below 14 pixels first and the
    // text is cut only because that was not enough.
    EXPECT_LT(card.titleLabel()->font().pixelSize(), 14);
    EXPECT_LE(card.titleLabel()->sizeHint().height(), card.titleLabel()->fontMetrics().height() + 2) << "one line";
    saveScreenshot(card, "library-preview-card");
}
