// The track information sheet: what it shows for each kind of result (a table of pictures), its
// load states, the links it offers, and the whole path over services on 127.0.0.1.

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "library/views/SpotifyTrackInfoSheet.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ExternalAddressOpener.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Title and artist agree with catalog(), while album and genre differ on purpose: "Local Album"
// against "Rivers", "Dream Pop" against "Pop". A test can therefore tell from the text on screen
// which source a label was filled from.
Song librarySong()
{
    Song song;
    song.url = QUrl::fromLocalFile(QStringLiteral("/music/Blue River.mp3"));
    song.title = QStringLiteral("Blue River");
    song.artist = QStringLiteral("Café Sol");
    song.albumName = QStringLiteral("Local Album");
    song.genre = QStringLiteral("Dream Pop");
    return song;
}

// A match with nearly every field set, so that each table case needs to change only what it is
// about. The artwork address is left unset; the link test adds its own.
TrackCatalogInfo catalog()
{
    TrackCatalogInfo info;
    info.title = QStringLiteral("Blue River");
    info.artist = QStringLiteral("Café Sol");
    info.album = QStringLiteral("Rivers");
    info.genre = QStringLiteral("Pop");
    info.country = QStringLiteral("USA");
    info.releaseDate = QStringLiteral("2019-04-05");
    // 203000 ms is 203 s, or 3:23, the same length as the first label in local(). Seeing "3:23" on
    // the sheet thus does not say which of the two it came from.
    info.durationMS = 203000;
    info.trackNumber = 7;
    info.trackCount = 12;
    info.discNumber = 1;
    info.discCount = 1;
    info.explicitness = QStringLiteral("notExplicit");
    info.trackURL = QUrl(QStringLiteral("https://music.example/track/7"));
    info.previewURL = QUrl(QStringLiteral("https://audio.example/7.m4a"));
    return info;
}

// The values are matched to fields by position and all are text, so reordering the fields of the
// struct would still compile and quietly put labels under the wrong tiles.
LocalTrackStats local()
{
    return {QStringLiteral("3:23"), QStringLiteral("320 kbps"), QStringLiteral("44 kHz"), QStringLiteral("2"),
        QStringLiteral("8.1 MB"), QStringLiteral("MP3"), QStringLiteral("3:10")};
}

// Four lines, counting the blank one; the height check in the loading test relies on that number.
TrackInfoService::TrackLyrics lyrics()
{
    return {QStringLiteral("Down by the blue river\nwhere the water sings\n\nWe were young"), QStringLiteral("LRCLIB")};
}

QStringList labelTexts(QWidget& root)
{
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        // Visibility is asked relative to the root, so labels in hidden blocks drop out even if
        // the root itself is not on screen. Empty labels are skipped too, which tileValue() has to
        // live with.
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) {
            texts.append(label->text());
        }
    }
    return texts;
}

// The text of the tile under `label` (shown in upper case).
QString tileValue(QWidget& root, const QString& label)
{
    const QStringList texts = labelTexts(root);
    // The first match wins, and the value is taken to be the next non-empty label in child order.
    // For "Explicit" the search finds "EXPLICIT" and returns the "No" after it. A tile must
    // therefore create its caption directly before its value, and a blank value would return
    // whatever label follows.
    const qsizetype at = texts.indexOf(label.toUpper());
    return at >= 0 && at + 1 < texts.size() ? texts.at(at + 1) : QStringLiteral("<no tile>");
}

// A sheet whose lookup answers what the test holds, when the test says so.
class TrackInfoSheetTest : public KestovaneTest {
protected:
    TrackInfoSheetTest()
    {
        // The handler is shared by the whole process and holds a pointer to this fixture, so the
        // destructor has to replace it; otherwise a later opened link would call into a destroyed
        // object.
        setExternalAddressHandlerForTests([this](const QUrl& url) { opened.append(url); });
    }
    ~TrackInfoSheetTest() override { setExternalAddressHandlerForTests({}); }

    std::unique_ptr<SpotifyTrackInfoSheet> makeSheet(const Song& song)
    {
        auto sheet = std::make_unique<SpotifyTrackInfoSheet>(song, nullptr,
            [this](const Song&, std::function<void(const SpotifyTrackInfoSheet::LookupOutcome&)> done, const CancellationPtr& job) {
                // The cancellation handle is stored beside the callback so that a test can check
                // who cancelled which lookup.
                pending.append({std::move(done), job});
            },
            [this](const QUrl& url, std::function<void(const QImage&)>, const CancellationPtr&) { artworkAsked.append(url); });
        sheet->resize(680, 620);
        return sheet;
    }

    // Answers the oldest waiting lookup. The outcome is either a result or an error text. The
    // assertion leaves only this helper, so on an empty queue the calling test is marked as failed
    // but runs on.
    void answer(const SpotifyTrackInfoSheet::LookupOutcome& outcome)
    {
        ASSERT_FALSE(pending.isEmpty());
        // The entry leaves the queue before its callback runs, so after this call the first entry
        // is the next unanswered lookup.
        pending.takeFirst().first(outcome);
    }

    QList<QPair<std::function<void(const SpotifyTrackInfoSheet::LookupOutcome&)>, CancellationPtr>> pending;
    // Only the address is recorded and the image callback is dropped, so in fixture tests no
    // picture ever arrives.
    QList<QUrl> artworkAsked;
    QList<QUrl> opened;
};

TEST_F(TrackInfoSheetTest, ResultsShowAsTheCardSays)
{
    using Edit = std::function<void(Song&, TrackInfoResult&)>;
    // Each case edits a fresh full match and lists only what that edit affects. Some rules it pins
    // down: the disc is named only when there is more than one, so disc 2 of 2 gives "Disc 2,
    // Track 7" but disc 2 without a count gives "Track 7". An empty catalog genre reads "Unknown",
    // and the song's own genre steps in only when the whole match is absent.
    const struct {
        const char* name;
        Edit edit;
        // Left empty when the case does not check the subtitle.
        QString subtitle;
        QList<QPair<QString, QString>> tiles;
        QStringList shows;
        bool catalogPage;
        bool previewAudio;
    } cases[] = {
        {"a full match", [](Song&, TrackInfoResult&) {}, QStringLiteral("Blue River / Café Sol"),
            {{"Track Position", "Track 7"}, {"Explicit", "No"}, {"Album Tracks", "12"}, {"Catalog Genre", "Pop"}, {"Segue Point", "3:10"}},
            {"CATALOG MATCH", "LYRICS", "3:23", "Rivers", "PLAIN", "LRCLIB"}, true, true},
        {"an empty artist", [](Song& s, TrackInfoResult&) { s.artist.clear(); }, QStringLiteral("Blue River"), {}, {}, true, true},
        {"disc 2 of 2", [](Song&, TrackInfoResult& r) { r.catalog->discNumber = 2; r.catalog->discCount = 2; }, {},
            {{"Track Position", "Disc 2, Track 7"}}, {}, true, true},
        {"no track number", [](Song&, TrackInfoResult& r) { r.catalog->trackNumber.reset(); }, {}, {{"Track Position", "Unknown"}}, {}, true, true},
        {"a disc without a count", [](Song&, TrackInfoResult& r) { r.catalog->discNumber = 2; r.catalog->discCount.reset(); }, {},
            {{"Track Position", "Track 7"}}, {}, true, true},
        {"\"Explicit\" in another case", [](Song&, TrackInfoResult& r) { r.catalog->explicitness = QStringLiteral("Explicit"); }, {},
            {{"Explicit", "Unknown"}}, {}, true, true},
        {"an empty catalog genre", [](Song&, TrackInfoResult& r) { r.catalog->genre.clear(); }, {}, {{"Catalog Genre", "Unknown"}}, {}, true, true},
        {"no catalog match", [](Song&, TrackInfoResult& r) { r.catalog.reset(); }, {},
            {{"Catalog Genre", "Dream Pop"}, {"Release", "Unknown"}, {"Track Position", "Unknown"}}, {"LOCAL ONLY", "Local Album"}, false, false},
        {"no match, no album", [](Song& s, TrackInfoResult& r) { r.catalog.reset(); s.albumName.reset(); }, {}, {}, {"Unknown Album"}, false, false},
        {"a page without a preview", [](Song&, TrackInfoResult& r) { r.catalog->previewURL.reset(); }, {}, {}, {}, true, false},
        {"a link that is not https", [](Song&, TrackInfoResult& r) { r.catalog->trackURL = QUrl(QStringLiteral("file:///bin/sh")); }, {}, {}, {},
            false, true},
        {"an empty local label", [](Song&, TrackInfoResult& r) { r.local.channelLabel.clear(); }, {}, {{"Channels", "Unknown"}}, {}, true, true},
        {"no lyrics", [](Song&, TrackInfoResult& r) { r.lyrics.reset(); }, {}, {},
            {"NO LYRICS MATCH", "No public lyrics match was found for this track."}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Song and result are built anew on every pass, so one case's edit cannot leak into the
        // next.
        Song song = librarySong();
        TrackInfoResult result{catalog(), lyrics(), local()};
        c.edit(song, result);
        auto sheet = makeSheet(song);
        // Showing the sheet is what starts the lookup, so it must come before answer(), which
        // would otherwise find an empty queue.
        sheet->show();
        answer(result);
        const QStringList texts = labelTexts(*sheet);
        if (!c.subtitle.isEmpty()) {
            EXPECT_TRUE(texts.contains(c.subtitle)) << texts.join(" | ").toStdString();
        }
        for (const auto& [label, value] : c.tiles) {
            EXPECT_EQ(tileValue(*sheet, label), value) << label.toStdString();
        }
        for (const QString& text : c.shows) {
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join(" | ").toStdString();
        }
        // A link that is not offered has no button at all, hence the null checks. The case with a
        // file: address loses its page button but keeps the preview one, so each link is judged
        // separately.
        EXPECT_EQ(sheet->catalogPageButton() != nullptr, c.catalogPage);
        EXPECT_EQ(sheet->previewAudioButton() != nullptr, c.previewAudio);
        EXPECT_NE(sheet->refreshButton(), nullptr);
    }
}

TEST_F(TrackInfoSheetTest, LoadingRefreshingAndFailingShowTheirBlocks)
{
    auto sheet = makeSheet(librarySong());
    EXPECT_NE(sheet->lookUpButton(), nullptr) << "before showing: the introduction card";
    sheet->show();
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_TRUE(labelTexts(*sheet).contains("Looking up catalog data, lyrics, and local audio stats..."));
    answer(TrackInfoResult{catalog(), lyrics(), local()});
    saveScreenshot(*sheet, QStringLiteral("track-info-result"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    const QTextEdit* words = sheet->findChild<QTextEdit*>(QStringLiteral("lyricsText"));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->toPlainText(), lyrics().plainLyrics);
    EXPECT_TRUE(words->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QScrollBar* scroll = sheet->findChild<QScrollArea*>()->verticalScrollBar();
    // Scrolled to the end so that the second picture shows the lower part of the sheet.
    scroll->setValue(scroll->maximum());
    saveScreenshot(*sheet, QStringLiteral("track-info-result-lyrics"));
    EXPECT_GE(words->height(), 4 * words->fontMetrics().lineSpacing()) << "every line of the lyrics shows";

    sheet->refreshButton()->click();
    EXPECT_TRUE(sheet->isLoading());
    // "Rivers" occurs only in the catalog data, so its absence shows that the earlier result is
    // gone from view.
    EXPECT_FALSE(labelTexts(*sheet).contains("Rivers")) << "the old result is hidden while loading";
    EXPECT_EQ(sheet->refreshButton(), nullptr);
    // Finding neither a match nor lyrics is still a successful result, unlike the error text
    // answered further down.
    TrackInfoResult localOnly{std::nullopt, std::nullopt, local()};
    answer(localOnly);
    EXPECT_TRUE(labelTexts(*sheet).contains("LOCAL ONLY"));
    EXPECT_TRUE(labelTexts(*sheet).contains("NO LYRICS MATCH"));
    saveScreenshot(*sheet, QStringLiteral("track-info-local-only"));

    sheet->refreshButton()->click();
    answer(QStringLiteral("The catalog could not be reached."));
    // A failure also discards the result that was there before, rather than keeping the local-only
    // one under the note.
    EXPECT_FALSE(sheet->result());
    const QLabel* note = sheet->findChild<QLabel*>(QStringLiteral("errorNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "The catalog could not be reached.");
    EXPECT_NE(sheet->lookUpButton(), nullptr) << "the introduction card under the red note";
    saveScreenshot(*sheet, QStringLiteral("track-info-failed"));
    sheet->lookUpButton()->click();
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("errorNote")), nullptr) << "a new load clears the note";
}

TEST_F(TrackInfoSheetTest, ClosingCancelsTheShownLookupWhileButtonLoadsRunOn)
{
    auto sheet = makeSheet(librarySong());
    sheet->show();
    ASSERT_EQ(pending.size(), 1);
    // The handle must be copied before answer(), which removes the entry from the queue.
    const CancellationPtr shown = pending.first().second;
    answer(TrackInfoResult{catalog(), lyrics(), local()});
    sheet->refreshButton()->click();
    // The first lookup has been taken out by now, so the first entry is the one started by the
    // refresh button.
    const CancellationPtr refresh = pending.first().second;

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet.get(), &escape);
    EXPECT_FALSE(sheet->isVisible());
    // The handle of the lookup started by showing is cancelled on closing even though that lookup
    // was already answered.
    EXPECT_TRUE(shown->isCancelled());
    EXPECT_FALSE(refresh->isCancelled());
    // The sheet is destroyed while the refresh is still waiting, so its callback has to cope with
    // having no sheet left.
    sheet.reset();
    answer(TrackInfoResult{}); // lands after the sheet went away: dropped
}

TEST_F(TrackInfoSheetTest, LinkButtonsOpenOnlyTheirHttpsAddressesServiceTextStaysTextAndArtworkIsAskedFor)
{
    TrackCatalogInfo info = catalog();
    info.artworkURL = QUrl(QStringLiteral("https://art.example/600x600bb.jpg"));
    // A label left to detect the format itself would render this as rich text with a link, so the
    // sheet has to set plain text explicitly.
    info.album = QStringLiteral("<b>Rivers</b> <a href=\"file:///bin/sh\">run</a>");
    auto sheet = makeSheet(librarySong());
    sheet->show();
    answer(TrackInfoResult{info, lyrics(), local()});
    sheet->catalogPageButton()->click();
    sheet->previewAudioButton()->click();
    // Comparing the whole list checks the order as well as that nothing else was opened.
    EXPECT_EQ(opened, (QList<QUrl>{info.trackURL.value(), info.previewURL.value()}));
    EXPECT_EQ(artworkAsked, QList<QUrl>{info.artworkURL.value()});
    EXPECT_FALSE(sheet->artworkSquare()->showsImage()) << "the placeholder until the picture arrives";
    // Without this flag the loop would pass even if no label carried the album name.
    bool albumShown = false;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text() == info.album) {
            albumShown = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << "markup from the service is shown as text";
            EXPECT_FALSE(label->openExternalLinks());
        }
    }
    EXPECT_TRUE(albumShown);
}

// The real lookups over services served on 127.0.0.1, with the artwork through the guarded GET.
TEST(TrackInfoSheetServiceTest, TheThreeLookupsFillTheSheet)
{
    TestHome home;
    LocalHttpServer server;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const QString base = server.baseURL();
    // The search answer names a 100x100 picture, but only the 600x600 path is served. The image
    // can appear only if the larger size is asked for in place of the one given.
    server.bodyByPath = {
        {"/search", QStringLiteral(R"({"results":[{"trackName":"Blue River","artistName":"Café Sol","collectionName":"Rivers",
            "artworkUrl100":"%1/art/100x100bb.png","trackViewUrl":"https://music.example/track/7"}]})").arg(base).toUtf8()},
        {"/api/get", R"({"instrumental":false,"plainLyrics":"Down by the blue river"})"},
        {"/art/600x600bb.png", png},
    };
    // Every lookup address is pointed at the local server before the sheet is shown, because
    // showing it starts the lookups.
    for (const char* key : {kCatalogSearchAddressKey, kLRCLIBAddressKey, kFallbackLyricsAddressKey}) {
        UserDefaults::standard().setString(QString::fromLatin1(key), base);
    }
    // No lookup or artwork function is passed here, so the sheet uses its own.
    SpotifyTrackInfoSheet sheet(librarySong());
    sheet.show();
    // The wait covers both result and picture, as the artwork address is known only from the
    // search answer. The square is tested for null because it may not exist yet on early rounds.
    // The assertion also protects the dereferences of the result below.
    ASSERT_TRUE(processEventsUntil([&] { return sheet.result().has_value() && sheet.artworkSquare() && sheet.artworkSquare()->showsImage(); }));
    EXPECT_EQ(sheet.result()->catalog->album, "Rivers");
    EXPECT_EQ(sheet.result()->lyrics->plainLyrics, "Down by the blue river");
    EXPECT_EQ(sheet.result()->local.formatLabel, "MP3");
    EXPECT_TRUE(labelTexts(sheet).contains("CATALOG MATCH"));
}

} // namespace
