// The voice-track category editor as the Voice Tracks tab opens it: new records, colours, the
// title, the icon grid and field, renames that the takes and the sidebar follow, refused names.

#include "VoiceTrackTabSupport.h"

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "library/views/voicetracks/VoiceTrackCategoryEditorSheet.h"
#include "platform/views/NamedColor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kestovane::test {
namespace {

// Opens the category editor through the tab's own sidebar and model, types into its controls, and
// then reads the results back from the manager, the sidebar and the take list. Each test starts
// from three takes and the categories News and Sport, with the tab shown inside a window. The
// sheet belongs to the view, so tests work on a reference and fetch a fresh one after each
// opening.
class VoiceTrackCategoryEditorTest : public VoiceTrackTabTest {
protected:
    void SetUp() override
    {
        // "News" and "news" count as one category and "Link" has none, which gives News two takes,
        // Sport none and one uncategorized.
        load({{"Headlines", "News"}, {"Late headlines", "news"}, {"Link"}}, {"News", "Sport"});
        window.resize(1000, 620);
        view->setParent(&window);
        window.show();
    }
    void TearDown() override
    {
        // The window is destroyed before the base fixture's members, and a Qt parent deletes its
        // children. Detaching the view keeps the window from deleting an object the base fixture
        // still holds.
        if (view) {
            view->setParent(nullptr);
        }
    }

    VoiceTrackCategoryEditorSheet& openNew()
    {
        view->sidebar()->addButton()->click();
        EXPECT_NE(view->categoryEditor(), nullptr);
        return *view->categoryEditor();
    }
    // Goes through the model instead of a sidebar click. The name must belong to a stored
    // category, since the lookup result is dereferenced directly.
    VoiceTrackCategoryEditorSheet& openEdit(const QString& name)
    {
        model().beginEditCategory(*manager->category(name));
        EXPECT_NE(view->categoryEditor(), nullptr);
        return *view->categoryEditor();
    }
    QStringList categoryNames() const { return manager->categoryNames(); }

    QWidget window;
};

// Finds the first grid button marked as highlighted, or returns -1 when the symbol field matches
// none of them.
int highlightedCell(const VoiceTrackCategoryEditorSheet& sheet)
{
    for (int i = 0; i < VoiceTrackCategoryEditorSheet::iconOptions().size(); ++i) {
        if (sheet.iconButton(i)->property("highlighted").toBool()) {
            return i;
        }
    }
    return -1;
}

TEST_F(VoiceTrackCategoryEditorTest, ANewCategoryDrawsItsColourAndItsTitleFollowsTheName)
{
    VoiceTrackCategoryEditorSheet& first = openNew();
    // Taken as a copy, because the next opening puts another record in the model and the two ids
    // are compared.
    const VoiceTrackCategory firstRecord = model().editingCategory();
    // The colour is drawn from a set, so the test checks membership and not one fixed value.
    EXPECT_TRUE(VoiceTrackLibraryModel::newCategoryColors().contains(firstRecord.colorHex));
    EXPECT_EQ(first.selectedColor(), QColor(firstRecord.colorHex)) << "the picker starts at the drawn colour";
    EXPECT_EQ(firstRecord.iconSymbol, "mic.fill");
    EXPECT_EQ(highlightedCell(first), 0);
    first.cancelButton()->click();
    VoiceTrackCategoryEditorSheet& sheet = openNew();
    EXPECT_NE(model().editingCategory().id, firstRecord.id);

    // The title depends on the raw text and saving on the trimmed text. Three spaces therefore
    // already switch the title to "Edit" while Save stays disabled.
    const struct {
        QString name;
        QString title;
        bool canSave;
    } cases[] = {
        {"", "New Voice Track Category", false},
        {"N", "Edit Voice Track Category", true},
        {"   ", "Edit Voice Track Category", false},
        {" Drive ", "Edit Voice Track Category", true},
    };
    for (const auto& c : cases) {
        sheet.nameField()->setText(c.name);
        EXPECT_EQ(sheet.titleText(), c.title);
        EXPECT_EQ(sheet.saveButton()->isEnabled(), c.canSave) << c.name.toStdString();
    }
    sheet.iconButton(4)->click();
    EXPECT_EQ(sheet.symbolField()->text(), "clock.fill");
    EXPECT_EQ(highlightedCell(sheet), 4);
    sheet.symbolField()->setText("star.fill");
    EXPECT_EQ(highlightedCell(sheet), -1) << "a name outside the grid highlights nothing";
    processEvents();
    saveScreenshot(sheet, "voice-track-category-editor");
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    // The name field still holds " Drive " from the last case, and the category is found as
    // "Drive" afterwards.
    sheet.saveButton()->click();
    const std::optional<VoiceTrackCategory> drive = manager->category("Drive");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->iconSymbol, "star.fill");
    EXPECT_NE(drive->id, model().editingCategory().id) << "the library gives an added category its own id";
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(VoiceTrackCategoryEditorTest, SavingStoresTheColourAndIconAsTheFieldsHoldThem)
{
    VoiceTrackCategory sport = *manager->category("Sport");
    // This is not a readable colour, so the editor has to fall back when it opens the record.
    sport.colorHex = "zz";
    manager->updateCategory(sport);
    // A blank symbol is stored as the default microphone, but any other text is kept exactly,
    // including the spaces around " bolt.fill ".
    const struct {
        QString symbol;
        QString stored;
    } cases[] = {
        {"", "mic.fill"},
        {"   ", "mic.fill"},
        {" bolt.fill ", " bolt.fill "},
        {"quote.bubble.fill", "quote.bubble.fill"},
    };
    bool first = true;
    for (const auto& c : cases) {
        VoiceTrackCategoryEditorSheet& sheet = openEdit("Sport");
        // Only the first opening sees the unreadable colour; its save already replaces it with
        // purple.
        if (first) {
            EXPECT_EQ(sheet.selectedColor(), namedColor(NamedColor::purple)) << "an unreadable colour opens on purple";
            first = false;
        }
        sheet.symbolField()->setText(c.symbol);
        sheet.saveButton()->click();
        EXPECT_EQ(manager->category("Sport")->iconSymbol, c.stored) << c.symbol.toStdString();
    }
    // QColor::name() gives lowercase hex digits while the stored form is uppercase, hence the
    // conversion.
    EXPECT_EQ(manager->category("Sport")->colorHex, namedColor(NamedColor::purple).name().toUpper());
}

TEST_F(VoiceTrackCategoryEditorTest, ARenameMovesTheTakesAndTheSidebarSelection)
{
    model().setSelectedCategory(QString("News"));
    VoiceTrackCategoryEditorSheet& sheet = openEdit("News");
    sheet.nameField()->setText("Headlines Desk");
    sheet.saveButton()->click();
    EXPECT_EQ(categoryNames(), (QStringList{"Headlines Desk", "Sport"}));
    EXPECT_EQ(paneCategory, QString("Headlines Desk"));
    EXPECT_EQ(visibleTitles(), (QStringList{"Headlines", "Late headlines"}));
    // The star marks the selected row. Both takes moved although one was filed under "news", and
    // the total stays 3 = 1 + 2 + 0.
    EXPECT_EQ(sidebarRows(), (QStringList{"All Voice Tracks 3", "Uncategorized 1", "Headlines Desk 2 *", "Sport 0"}));
}

TEST_F(VoiceTrackCategoryEditorTest, ATakenNameKeepsTheSheetOpenAndChangesNothing)
{
    const QList<VoiceTrackCategory> before = manager->categories();
    VoiceTrackCategoryEditorSheet& added = openNew();
    // Differs from the stored "News" only in case, which is enough to be refused.
    added.nameField()->setText("news");
    added.saveButton()->click();
    EXPECT_TRUE(added.isVisible());
    EXPECT_TRUE(added.nameTakenNote()->isVisible());
    EXPECT_EQ(added.nameTakenNote()->text(), "Another category already has this name.");
    added.nameField()->setText("news desk");
    EXPECT_FALSE(added.nameTakenNote()->isVisible()) << "typing clears the note";
    added.cancelButton()->click();

    VoiceTrackCategoryEditorSheet& renamed = openEdit("Sport");
    // Case and outer spaces both differ here, so the comparison must ignore both, for a rename as
    // for a new category.
    renamed.nameField()->setText(" NEWS ");
    renamed.saveButton()->click();
    EXPECT_TRUE(renamed.isVisible());
    renamed.cancelButton()->click();
    // Compares the full records, so a changed colour, icon or order would show up as well as a
    // changed name.
    EXPECT_EQ(manager->categories(), before) << "neither the new name nor the rename was stored";
}

TEST_F(VoiceTrackCategoryEditorTest, CancelStoresNothing)
{
    const QList<VoiceTrackCategory> before = manager->categories();
    VoiceTrackCategoryEditorSheet& sheet = openNew();
    sheet.nameField()->setText("Promos");
    // Changes an icon as well as the name, so that both kinds of edit are shown to stay in the
    // sheet until Save.
    sheet.iconButton(2)->click();
    sheet.cancelButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(manager->categories(), before);
}

TEST_F(VoiceTrackCategoryEditorTest, TheTabWithItsCategoriesAndASelection)
{
    model().setSelectedCategory(QString("News"));
    // Selects both takes that News holds, including the one filed in lowercase, to match the
    // header's count of 2.
    model().selectTrack(id("Headlines"), false);
    model().selectTrack(id("Late headlines"), true);
    processEvents();
    saveScreenshot(*view, "voice-tracks-tab-news");
    EXPECT_EQ(view->headerTitleLabel()->text(), "News");
    EXPECT_EQ(view->headerCountLabel()->text(), "2 takes ready");
}

} // namespace
} // namespace kestovane::test
