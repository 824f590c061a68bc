// The folder editor: title, Save's state, colour and symbol defaults, and a refused name.

#include "library/MusicLibraryManager.h"
#include "library/views/MusicBucketEditorSheet.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The bucket has no name, and that makes the sheet open titled "New Music Folder" with Save
// disabled.
MusicCustomBucket newFolder()
{
    MusicCustomBucket bucket;
    bucket.colorHex = "#3B82F6";
    bucket.iconSymbol = "folder.fill";
    return bucket;
}

class MusicBucketEditorSheetTest : public KestovaneTest {
protected:

    // The callback records the bucket before it returns the answer, so a refused save would be
    // recorded too. It captures the fixture, so the sheet must not outlive the test body.
    std::unique_ptr<MusicBucketEditorSheet> open(MusicCustomBucket bucket)
    {
        auto sheet = std::make_unique<MusicBucketEditorSheet>(std::move(bucket), [this](const MusicCustomBucket& saved) {
            this->saved.append(saved);
            return answer;
        });
        sheet->show();
        return sheet;
    }

    QList<MusicCustomBucket> saved;
    // What the callback returns to the sheet. With true the sheet closes as Accepted.
    bool answer = true;
};

} // namespace

TEST_F(MusicBucketEditorSheetTest, ANewFolderOpensBlueWithTheFolderSymbolAndNeedsAName)
{
    auto sheet = open(newFolder());
    EXPECT_EQ(sheet->titleLabel()->text(), "New Music Folder");
    EXPECT_EQ(sheet->selectedColor().name(), "#3b82f6");
    EXPECT_TRUE(sheet->iconButton("folder.fill")->property("chosen").toBool());
    EXPECT_FALSE(sheet->iconButton("star.fill")->property("chosen").toBool());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->width(), MusicBucketEditorSheet::kWidth);
    EXPECT_EQ(sheet->symbolField()->placeholderText(), "Custom symbol name");

    // Title and Save judge the name differently. Three spaces already count as text for the title,
    // which switches to "Edit Music Folder", but as blank for Save, which stays disabled.
    sheet->nameField()->setText("   ");
    EXPECT_EQ(sheet->titleLabel()->text(), "Edit Music Folder");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->nameField()->setText("Drive Time");
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    sheet->iconButton("car.fill")->click();
    EXPECT_TRUE(sheet->iconButton("car.fill")->property("chosen").toBool());
    // Pending layout and paint events must run first, or the screenshot and the geometry check
    // could see a stale layout.
    QApplication::processEvents();
    saveScreenshot(*sheet, "music-bucket-editor");
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // The symbol is matched as typed but trimmed on saving, so " star.fill " selects no button and
    // is still stored as "star.fill".
    sheet->symbolField()->setText(" star.fill ");
    EXPECT_FALSE(sheet->iconButton("star.fill")->property("chosen").toBool()) << "spaces: no entry matches exactly";
    sheet->saveButton()->click();
    // ASSERT stops the test here, because first() on an empty list is invalid.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().name, "Drive Time");
    EXPECT_EQ(saved.first().iconSymbol, "star.fill");
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(MusicBucketEditorSheetTest, AnUnreadableColourSavesBlueAndABlankSymbolTheFolder)
{
    // The name is set, so this sheet opens in its edit form and can be saved without typing.
    MusicCustomBucket broken;
    broken.name = "Old";
    broken.colorHex = "not a colour";
    broken.iconSymbol = "no.such.symbol/../../etc";
    auto sheet = open(broken);
    EXPECT_EQ(sheet->titleLabel()->text(), "Edit Music Folder");
    // The invalid colour that follows must leave this one in place. 10, 20, 30 becomes 0A, 14, 1E
    // in hex, and the alpha of 40 is dropped.
    sheet->setSelectedColor(QColor(10, 20, 30, 40));
    sheet->setSelectedColor(QColor());
    sheet->symbolField()->clear();
    sheet->saveButton()->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().iconSymbol, "folder.fill");
    EXPECT_EQ(saved.first().colorHex, "#0A141E") << "never an alpha component";

    // No colour is picked this time, so the unreadable text itself has to fall back to blue. The
    // list now holds two buckets, hence last().
    auto blue = open(broken);
    blue->saveButton()->click();
    EXPECT_EQ(saved.last().colorHex, "#3B82F6");
}

TEST_F(MusicBucketEditorSheetTest, CancelCallsNothingAndATakenNameKeepsTheSheetOpen)
{
    auto sheet = open(newFolder());
    // With a name typed, Save would be possible, so the empty list shows that Cancel itself
    // bypasses the callback.
    sheet->nameField()->setText("Typed");
    sheet->cancelButton()->click();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);

    MusicLibraryManager library(home.file("cache"));
    library.createCustomBucket("Rock", "#FF0000", "guitars.fill");
    // The library's own result decides whether the sheet may close. The library is captured by
    // reference and declared earlier, so it outlives the sheet.
    auto taken = std::make_unique<MusicBucketEditorSheet>(newFolder(), [&library](const MusicCustomBucket& bucket) {
        return library.createCustomBucket(bucket.name, bucket.colorHex, bucket.iconSymbol);
    });
    taken->show();
    // " rock " collides with "Rock", so neither case nor outer spaces make a name distinct. The
    // message quotes the trimmed text in the case that was typed.
    taken->nameField()->setText(" rock ");
    taken->saveButton()->click();
    EXPECT_TRUE(taken->isVisible());
    EXPECT_TRUE(taken->problemLabel()->isVisibleTo(taken.get()));
    EXPECT_EQ(taken->problemLabel()->text(), "A folder named “rock” already exists.");
    // Only "Rock" is there, so the refused attempt added nothing.
    EXPECT_EQ(library.customBuckets().size(), 1);
}
