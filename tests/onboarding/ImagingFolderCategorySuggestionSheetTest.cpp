/*
 * Shows the category suggestion sheet with made-up folders and checks its rows, its scrolling and
 * its answers. Each test passes folder names to the fixture, which turns them into suggestions,
 * shows the sheet and lets the layout finish before any geometry is read. The sheet's two
 * callbacks append "use" or "skip" to a list in the fixture, so a test can check both which
 * answers came and in what order.
 */
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "onboarding/views/ImagingFolderCategorySuggestionSheet.h"
#include "platform/views/ElidedLabel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace kestovane::test {
namespace {

// Counts start at 3 and rise by one with each row, so every row has its own number and a count
// shown beside the wrong name would be noticed.
QList<ImagingFolderCategorySuggestion> suggestions(const QStringList& names)
{
    QList<ImagingFolderCategorySuggestion> list;
    int count = 3;
    for (const QString& name : names) {
        list.append({QUrl::fromLocalFile(QStringLiteral("/imaging/") + name), name, count++});
    }
    return list;
}

class ImagingFolderCategorySuggestionSheetTest : public KestovaneTest {
protected:

    // The callbacks capture the fixture, so a sheet must not outlive it. The tests keep the
    // returned pointer in a local variable, which is destroyed first.
    std::unique_ptr<ImagingFolderCategorySuggestionSheet> makeSheet(const QStringList& names)
    {
        auto sheet = std::make_unique<ImagingFolderCategorySuggestionSheet>(
            suggestions(names), [this] { answers.append(QStringLiteral("use")); }, [this] { answers.append(QStringLiteral("skip")); });
        sheet->show();
        processEvents();
        return sheet;
    }

    QStringList answers;
};

TEST_F(ImagingFolderCategorySuggestionSheetTest, OneRowShowsTheNameAndTheBareCount)
{
    auto sheet = makeSheet({QStringLiteral("Sweepers")});
    const auto names = sheet->findChildren<ElidedLabel*>(QStringLiteral("categoryName"));
    const auto counts = sheet->findChildren<QLabel*>(QStringLiteral("audioFileCount"));
    ASSERT_EQ(names.size(), 1);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(names.first()->shownText(), QStringLiteral("Sweepers"));
    EXPECT_EQ(counts.first()->text(), QStringLiteral("3"));
    EXPECT_EQ(counts.first()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->width(), ImagingFolderCategorySuggestionSheet::kWidth);
    EXPECT_FALSE(sheet->list()->verticalScrollBar()->isVisible());
}

TEST_F(ImagingFolderCategorySuggestionSheetTest, ManyRowsScrollWhileHeaderAndButtonsStay)
{
    QStringList names;
    // Fourteen short names and one long one make fifteen rows, enough to pass the list's maximum
    // height and bring up the scroll bar.
    for (int i = 0; i < 14; ++i) {
        names.append(QStringLiteral("Category %1").arg(i, 2, 10, QLatin1Char('0')));
    }
    names.append(QStringLiteral("A category name far too long for its row, which has to stay on one single line"));
    auto sheet = makeSheet(names);
    EXPECT_EQ(sheet->list()->height(), ImagingFolderCategorySuggestionSheet::kListMaximumHeight);
    EXPECT_TRUE(sheet->list()->verticalScrollBar()->isVisible());
    EXPECT_GT(sheet->list()->verticalScrollBar()->maximum(), 0);
    // A button's geometry is relative to its parent, so comparing it with the sheet's rectangle is
    // right only while the buttons are direct children of the sheet and not of the scrolled list.
    EXPECT_TRUE(sheet->rect().contains(sheet->useButton()->geometry()));
    EXPECT_TRUE(sheet->rect().contains(sheet->skipButton()->geometry()));
    EXPECT_LT(sheet->height(), 520);

    const auto rows = sheet->findChildren<ElidedLabel*>(QStringLiteral("categoryName"));
    // findChildren() lists siblings in the order they were added, so the last label belongs to the
    // last name.
    const ElidedLabel* longName = rows.last();
    EXPECT_EQ(longName->text(), names.last());
    EXPECT_NE(longName->shownText(), names.last()) << "cut, not wrapped";
    // The shown text ends in the single ellipsis character U+2026, while text() still returns the
    // full name.
    EXPECT_TRUE(longName->shownText().endsWith(QChar(0x2026)));
    // A wrapped name would make its label taller than that of a short name.
    EXPECT_EQ(longName->height(), rows.first()->height());
    const auto counts = sheet->findChildren<QLabel*>(QStringLiteral("audioFileCount"));
    EXPECT_GT(counts.last()->width(), 0);
    // The fifteenth row has the count 3 + 14 = 17, and the long name beside it must not squeeze it
    // out.
    EXPECT_EQ(counts.last()->text(), QStringLiteral("17"));
    saveScreenshot(*sheet, QStringLiteral("imaging-folder-category-suggestion-sheet"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

TEST_F(ImagingFolderCategorySuggestionSheetTest, EscapeSkipsAndReturnUsesWithoutClosing)
{
    auto sheet = makeSheet({QStringLiteral("Liners"), QStringLiteral("Sweepers")});
    // The keys go to the sheet itself and must have the same effect as the buttons clicked next.
    // Four actions giving exactly four answers also shows that none of them fires twice and that
    // the sheet still responds after the first answer.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    sheet->skipButton()->click();
    sheet->useButton()->click();
    EXPECT_EQ(answers, (QStringList{"skip", "use", "skip", "use"}));
    EXPECT_TRUE(sheet->isVisible()) << "whoever presents it closes it";
}

} // namespace
} // namespace kestovane::test
