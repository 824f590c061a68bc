/*
 * Checks what a saved segue's card shows: its tags, total length, item symbols and colours,
 * thumbnails and chain of titles. The first tests call the SavedSegueDetails functions directly on
 * records built in memory, passing a lookup that stands in for voice-track file lengths. The later
 * ones save segues into a store in the test's home folder and read them back through the library
 * model, with the list model on top where cards are needed. In the last test, file lengths come
 * from a cache whose reads wait until the test releases them, so the text before and after a read
 * can both be checked.
 */
#include "HeldTaskRunner.h"
#include "SavedSegueFixtures.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "library/views/SavedSegueDetails.h"
#include "library/views/SavedSegueListModel.h"
#include "library/views/SavedSeguesLibraryModel.h"
#include "library/views/voicetracks/VoiceTrackLengthCache.h"
#include "platform/views/NamedColor.h"
#include "playout/SavedSegueStore.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>


using namespace kestovane;
using namespace kestovane::test;

namespace {

// Sets only the text length, leaving the audible length unset so that the text is what gets
// counted.
ShowSnapshotItem timed(const QString& title, const char* duration)
{
    return segueItem(title, "song", [&](ShowSnapshotItem& item) { item.duration = QString::fromUtf8(duration); });
}

// Sets the audible length in seconds, which is preferred over the text when it is above zero.
ShowSnapshotItem audible(const QString& title, double seconds)
{
    return segueItem(title, "song", [&](ShowSnapshotItem& item) { item.silenceTrimDuration = seconds; });
}

// An empty optional is not the same as false: "No metadata" appears when the items say false, and
// one item without a flag is enough to suppress it.
ShowSnapshotItem publishing(const QString& title, std::optional<bool> publish)
{
    return segueItem(title, "song", [&](ShowSnapshotItem& item) { item.publishMetadata = publish; });
}

} // namespace

// The detail tags of a card, the total length among them.
TEST(SavedSegueCardTest, DetailTagsCountTimeAndMarkTheItems)
{
    // Knows no file length, so a voice track in the table can only fall back on its own text.
    const auto noFiles = [](const QUrl&) { return std::optional<double>(); };
    struct Case {
        const char* what;
        QList<ShowSnapshotItem> items;
        QStringList tags;
    };
    // Lengths are summed in seconds and shown as m:ss with the fraction cut off: 3:30 and 0:45
    // give 210 + 45 = 255, shown as 4:15. Texts that are not m:ss add nothing. A sum that is not
    // positive shows "--:--", as with -60 + 30 = -30, and so does one that overflows, as 1e308
    // minutes times 60 does.
    const QList<Case> cases{
        {"no items", {}, {"0 items", "--:--"}},
        {"two m:ss texts", {timed("A", "3:30"), timed("B", "0:45")}, {"2 items", "4:15"}},
        {"hours and letters are not counted", {timed("A", "1:02:03"), timed("B", "abc"), timed("C", "0:10")}, {"3 items", "0:10"}},
        {"nothing countable", {timed("A", "1:02:03"), timed("B", "abc")}, {"2 items", "--:--"}},
        {"audible length first", {segueItem("A", "song", [](ShowSnapshotItem& item) {
             // 12.4 seconds wins over the 9:00 text and is cut to 0:12.
             item.silenceTrimDuration = 12.4;
             item.duration = QStringLiteral("9:00");
         })},
            {"1 item", "0:12"}},
        {"a zero audible length falls back", {segueItem("A", "song", [](ShowSnapshotItem& item) {
             // Zero counts as no audible length, so the 1:05 text is used.
             item.silenceTrimDuration = 0;
             item.duration = QStringLiteral("1:05");
         })},
            {"1 item", "1:05"}},
        {"59.9 s", {audible("A", 59.9)}, {"1 item", "0:59"}},
        {"an hour stays minutes", {audible("A", 1800), audible("B", 1800)}, {"2 items", "60:00"}},
        {"a negative text can cancel the sum", {timed("A", "-1:00"), timed("B", "0:30")}, {"2 items", "--:--"}},
        {"absurd texts", {timed("A", "1e308:1e308"), timed("B", "1e308:0")}, {"2 items", "--:--"}},
        {"one publishing flag absent", {publishing("A", false), publishing("B", false), publishing("C", {})},
            {"3 items", "--:--"}},
        {"no item publishes", {publishing("A", false), publishing("B", false), publishing("C", false)},
            {"3 items", "--:--", "No metadata"}},
        {"ducking from a song", {segueItem("A", "song", [](ShowSnapshotItem& item) { item.voiceTrackDuckingEnabled = true; })},
            {"1 item", "--:--", "Ducking"}},
        {"ducking under an overlay", {segueItem("A", "song", [](ShowSnapshotItem& item) {
             // Ducking is a separate flag on the transition to the next item, yet it yields the
             // same tag as the item's own voice-track ducking flag.
             overlay(item);
             item.segueToNext.overlayDuckingEnabled = true;
         })},
            {"1 item", "--:--", "Overlay", "Ducking"}},
        {"a voice-track overlay", {voiceTrackItem("Talk", overlay)}, {"1 item", "--:--", "Overlay", "VT"}},
    };
    for (const Case& test : cases) {
        // Whole lists are compared, so the order of the tags matters as well as their presence.
        EXPECT_EQ(SavedSegueDetails::detailTags(segueRecord(test.what, test.items), noFiles), test.tags) << test.what;
    }
}

TEST(SavedSegueCardTest, AVoiceTrackCountsItsFileBeforeItsText)
{
    const SavedSegueRecord record = segueRecord("Link", {voiceTrackItem("Talk", [](ShowSnapshotItem& item) {
        item.duration = QStringLiteral("0:05");
    })});
    // Builds a lookup that reports the same length for whatever file is asked about. With 30.5 the
    // file beats the 0:05 text and is cut to 0:30.
    const auto fileOf = [](double seconds) { return [seconds](const QUrl&) { return std::optional<double>(seconds); }; };
    EXPECT_EQ(SavedSegueDetails::totalDurationText(record, fileOf(30.5)), "0:30");
    EXPECT_EQ(SavedSegueDetails::totalDurationText(record, fileOf(0)), "0:05") << "an empty file falls back to the text";
}

TEST(SavedSegueCardTest, ChipsTakeTheKindSymbolAndColour)
{
    struct Case {
        ShowSnapshotItem item;
        const char* symbol;
        NamedColor color;
    };
    // The symbol follows the kind alone, while the colour also depends on the overlay: imaging is
    // orange, but green when overlaid. A voice track stays purple even as an overlay. The last row
    // shows that "Song" with a capital is still taken as a song.
    const QList<Case> cases{
        {voiceTrackItem("Talk", overlay), "mic.fill", NamedColor::purple},
        {segueItem("Hit", "song", overlay), "music.note", NamedColor::green},
        {segueItem("Sweep", "imaging", overlay), "waveform", NamedColor::green},
        {segueItem("Sweep", "imaging"), "waveform", NamedColor::orange},
        {segueItem("Other", "Song"), "music.note", NamedColor::blue},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SavedSegueDetails::itemKindSymbol(test.item), test.symbol) << test.item.title.toStdString();
        EXPECT_EQ(SavedSegueDetails::itemKindColor(test.item), namedColor(test.color)) << test.item.title.toStdString();
    }
}

class SavedSegueCardModelTest : public KestovaneTest {
protected:
    // The initialiser uses the home folder from the base fixture, which is constructed before this
    // member.
    SavedSegueStore store{QUrl::fromLocalFile(home.file("savedSegues.json"))};
};

TEST_F(SavedSegueCardModelTest, AFiveItemCardStacksThreeThumbnailsAndChainsEveryItem)
{
    QList<ShowSnapshotItem> items;
    for (int i = 1; i <= 5; ++i) {
        // Item 2 is imaging so that the second thumbnail can be told apart by its waveform, and
        // item 1 alone has an artwork path.
        items.append(segueItem(QStringLiteral("Item %1").arg(i), i == 2 ? "imaging" : "song", [i](ShowSnapshotItem& item) {
            if (i == 1) {
                item.albumArtPath = QStringLiteral("/nowhere/cover.jpg");
            }
        }));
    }
    // The segue saved last comes first, so "Nothing" is row 0 and "Five" is row 1 in both the
    // store and the cards.
    store.saveSegue("Five", items);
    store.saveSegue("Nothing", {});
    SavedSeguesLibraryModel model(&store, nullptr);
    SavedSegueListModel cards(model);
    // Stays attached for the whole test and aborts on a broken model contract, so the filtering
    // and selection further down are covered too.
    QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(cards.rowCount(), 2);
    const SavedSegueListModel::Card five = cards.card(1);
    ASSERT_EQ(five.thumbnails.size(), 3);
    EXPECT_TRUE(five.thumbnails[0].hasArtwork);
    EXPECT_EQ(five.thumbnails[1].kindSymbol, "waveform");
    EXPECT_EQ(five.chain.size(), 5);
    EXPECT_EQ(five.chainText(), "Item 1 › Item 2 › Item 3 › Item 4 › Item 5");
    // The key joins the upper-case id without braces and the thumbnail's index, which keeps the
    // thumbnails of one segue apart.
    EXPECT_EQ(SavedSegueDetails::thumbnailCacheKey(store.segues()[1], 2),
        "saved-" + store.segues()[1].id.toString(QUuid::WithoutBraces).toUpper() + "-2");
    const SavedSegueListModel::Card nothing = cards.card(0);
    EXPECT_TRUE(nothing.thumbnails.isEmpty());
    EXPECT_TRUE(nothing.chain.isEmpty());
    EXPECT_EQ(nothing.tags, (QStringList{"0 items", "--:--"}));

    // The search reaches item titles and ignores case. Only "Five" remains, so it moves from row 1
    // to row 0, where its selected state is then read.
    model.setSearchText("item 3");
    EXPECT_EQ(cards.rowCount(), 1);
    model.select(store.segues()[1].id);
    EXPECT_TRUE(cards.data(cards.index(0), SavedSegueListModel::SelectedRole).toBool());
}

// A card is built at every repaint; its voice-track file is read once per version of the file, on
// the worker, and the card shows the item's own text until the length lands.
TEST_F(SavedSegueCardModelTest, AVoiceTrackFileIsReadOncePerVersionWhateverTheRepaints)
{
    const QString path = home.file("talk.caf");
    // The file has to exist, since a missing one is not opened. The later rewrite changes its size
    // from 100 to 300 bytes as well as its content.
    putFile(path, QByteArray(100, 'x'));
    int reads = 0;
    double fileSeconds = 42;
    // Holds queued work until runAll(), which lets the test look at the card while a read is still
    // pending.
    auto runner = std::make_shared<HeldTaskRunner>();
    // The reader captures its variables by reference, so a later change to fileSeconds is what the
    // next read reports.
    VoiceTrackLengthCache lengths(
        [&](const QUrl& url) {
            EXPECT_EQ(url.toLocalFile(), path);
            ++reads;
            return AudioFileDuration{AudioDecodeStatus::ok, {}, fileSeconds};
        },
        runner);
    store.saveSegue("Link", {voiceTrackItem("Talk", [&](ShowSnapshotItem& item) {
        item.url = QUrl::fromLocalFile(path);
        item.duration = QStringLiteral("0:05");
    })});
    // The model gets a plain pointer to the cache, which is declared earlier and so outlives it.
    SavedSeguesLibraryModel model(&store, nullptr, &lengths);
    int landed = 0;
    QObject::connect(&model, &SavedSeguesLibraryModel::lengthsChanged, [&] { ++landed; });

    // Asks for the text as often as repaints would and returns the last answer. A hundred calls
    // during a pending read must still lead to a single read.
    const auto buildRows = [&](int times) {
        QString text;
        for (int i = 0; i < times; ++i) {
            text = model.totalDurationText(store.segues()[0]);
        }
        return text;
    };
    EXPECT_EQ(buildRows(100), "0:05") << "the fallback until the length lands";
    runner->runAll();
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(buildRows(100), "0:42");
    EXPECT_EQ(reads, 1);

    putFile(path, QByteArray(300, 'y'));
    fileSeconds = 61;
    // The old 0:42 must not linger for the new content, so the item's own text returns until the
    // second read lands and 61 seconds shows as 1:01.
    EXPECT_EQ(buildRows(100), "0:05") << "a changed file is measured again";
    runner->runAll();
    EXPECT_EQ(buildRows(100), "1:01");
    EXPECT_EQ(reads, 2);

    QFile::remove(path);
    // Once the file is gone its measured 1:01 no longer applies. The runAll() below would expose a
    // read that had been queued for it.
    EXPECT_EQ(buildRows(100), "0:05");
    runner->runAll();
    EXPECT_EQ(reads, 2) << "a missing file is not opened";
}
