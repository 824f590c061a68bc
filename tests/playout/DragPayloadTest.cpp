/*
 * Checks the JSON that carries playout rows through drag and drop, in both directions. A row is
 * turned into a payload and its bytes, the bytes are parsed back, and a parsed payload becomes a
 * new row; a second decoder accepts either a saved segue or a single item from the same bytes. The
 * small helpers build a valid object and then add, replace or remove keys, so each case differs
 * from an accepted payload in a known way. The last test sends the bytes through Qt's MIME data as
 * well.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "platform/foundation/JsonWriter.h"
#include "playout/LibraryDropPayload.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/SavedSegueDragPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;
using Type = PlayoutItem::PlayoutItemType;

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Holds just the three keys a payload can't do without: the refusal test removes them one at a
// time and expects each result to be refused.
QJsonObject minimalPayload(const QString& itemType = QStringLiteral("song"))
{
    return QJsonObject{{"url", "file:///music/a.mp3"}, {"title", "A"}, {"itemType", itemType}};
}

// Works on its own copy, so the caller's object stays as it was. A key in `extra` replaces one of
// the same name, which is how cases swap the url for a bad one.
QJsonObject with(QJsonObject object, const QJsonObject& extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        object[it.key()] = it.value();
    }
    return object;
}

QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

// Runs both steps of a drop, parsing and then building the row. An empty result can come from
// either step, so a case that must pin down the parser calls `fromJson` itself.
std::optional<PlayoutItem> itemFrom(const QJsonObject& object)
{
    const std::optional<PlayoutDragPayload> payload = PlayoutDragPayload::fromJson(jsonText(object));
    return payload ? makePlayoutItem(*payload) : std::nullopt;
}

// Encodes the item with the snapshot's own encoder, so the object has a valid item list and only
// `kind` decides whether it is taken as a saved segue.
QJsonObject savedSegueObject(const QString& kind)
{
    ShowSnapshotItem record(songRow("Into"));
    return QJsonObject{{"kind", kind},
        {"items", QJsonArray{encodeRecord(record, ShowSnapshotItem::encode).value()}}};
}

class DragPayloadTest : public KestovaneTest {};

} // namespace

TEST_F(DragPayloadTest, AMinimalPayloadGivesAQueuedRowWithDefaults)
{
    // An empty `type` means that no row may come out. "Song" is refused although "song" is
    // accepted, so the match is case-sensitive, and "voiceTrack" is no item type here: voice
    // tracks travel as a separate flag.
    const struct {
        const char* itemType;
        std::optional<Type> type;
        bool publishes;
    } cases[] = {
        {"song", Type::song, true},
        {"imaging", Type::imaging, false},
        {"Song", std::nullopt, false},
        {"voiceTrack", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::optional<PlayoutItem> item = itemFrom(minimalPayload(c.itemType));
        // Asserts rather than expects, because the checks below dereference both optionals once an
        // item exists.
        ASSERT_EQ(item.has_value(), c.type.has_value()) << c.itemType;
        if (!item) {
            continue;
        }
        EXPECT_EQ(item->itemType, *c.type) << c.itemType;
        EXPECT_EQ(item->publishMetadata, c.publishes) << c.itemType;
        EXPECT_EQ(item->status, Status::queued);
        EXPECT_EQ(item->segueToNext, SegueSettings::defaultSegue());
        EXPECT_FALSE(item->silenceScan);
        EXPECT_FALSE(item->isVoiceTrack || item->stopAfter || item->voiceTrackDuckingEnabled);
        EXPECT_EQ(item->defaultTrimStartSeconds, 0.0);
        EXPECT_EQ(item->defaultTrimEndSeconds, 0.0);
        EXPECT_EQ(item->url, QUrl("file:///music/a.mp3"));
    }
}

TEST_F(DragPayloadTest, TrimsBecomeAScanOnlyWhenTheyDescribeAnAudiblePart)
{
    // A scan needs a start before the end and a length above zero. With 12, 200 and 215.5 all of
    // that holds; swapping start and end, or a length that is 0 or absent, leaves the row without
    // one.
    const struct {
        const char* name;
        QJsonObject trims;
        bool hasScan;
    } cases[] = {
        {"audible window", {{"silenceTrimStart", 12.0}, {"silenceTrimEnd", 200.0}, {"silenceTrimDuration", 215.5}}, true},
        {"start after end", {{"silenceTrimStart", 200.0}, {"silenceTrimEnd", 12.0}, {"silenceTrimDuration", 215.5}}, false},
        {"no length", {{"silenceTrimStart", 12.0}, {"silenceTrimEnd", 200.0}, {"silenceTrimDuration", 0.0}}, false},
        {"length missing", {{"silenceTrimStart", 12.0}, {"silenceTrimEnd", 200.0}}, false},
    };
    for (const auto& c : cases) {
        // `value()` throws on an empty result, so this also requires that unusable trims cost the
        // row only its scan and don't get the whole payload refused.
        const PlayoutItem item = itemFrom(with(minimalPayload(), c.trims)).value();
        ASSERT_EQ(item.silenceScan.has_value(), c.hasScan) << c.name;
        if (c.hasScan) {
            EXPECT_EQ(item.silenceScan->audioStartSeconds, 12.0);
            EXPECT_EQ(item.silenceScan->audioEndSeconds, 200.0);
            EXPECT_EQ(item.silenceScan->duration, 215.5);
            // The payload has no confidence field among its trims, so a rebuilt scan gets this
            // fixed figure.
            EXPECT_EQ(item.silenceScan->confidence, 0.75);
        }
    }
    // A negative trim is raised to zero instead of being refused.
    const PlayoutItem item = itemFrom(with(minimalPayload(), {{"defaultTrimStartSeconds", -3}})).value();
    EXPECT_EQ(item.defaultTrimStartSeconds, 0.0);
}

TEST_F(DragPayloadTest, ARowDraggedAndDroppedIsANewQueuedRowWithTheSameContent)
{
    // Fields are set to distinctive values so that one dropped on the way shows up below. The
    // accented artist name also checks that text outside ASCII survives the JSON.
    PlayoutItem row = songRow("Halo", "Beyonc\u00e9", Status::played);
    row.albumName = "I Am... Sasha Fierce";
    row.duration = "4:21";
    row.albumArt = QByteArray("art");
    row.albumArtPath = "/art/halo.jpg";
    row.segueToNext.overlapSeconds = 2.5;
    row.segueToNext.trackBFadeInSeconds = 1;
    SilenceScanResult scan;
    scan.audioStartSeconds = 0.2;
    scan.audioEndSeconds = 259.8;
    scan.duration = 261;
    scan.confidence = 0.97;
    scan.fadeOutStartSeconds = 250;
    row.silenceScan = scan;
    row.isVoiceTrack = true;
    row.voiceTrackDuckingEnabled = true;
    row.stopAfter = true;
    row.publishMetadata = false;
    row.defaultTrimStartSeconds = 1;
    row.defaultTrimEndSeconds = 2;
    row.introPointSeconds = 15;

    const QByteArray json = makeDragPayload(row).toJson();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // What belongs to the row's place in its log stays out of the JSON, so a drop can't bring back
    // an old identity or a played state.
    EXPECT_FALSE(object.contains("id") || object.contains("status") || object.contains("voiceTrackDuckingEnabled"));
    EXPECT_EQ(object["isVoiceTrack"], QJsonValue(true));
    EXPECT_EQ(object["silenceTrimEnd"].toDouble(), 259.8);

    const PlayoutItem back = makePlayoutItem(PlayoutDragPayload::fromJson(json).value()).value();
    // The dropped row gets an id of its own, so it can stand in the same log as the row it was
    // dragged from.
    EXPECT_NE(back.id, row.id);
    EXPECT_EQ(back.status, Status::queued);
    EXPECT_TRUE(back.isVoiceTrack) << "a voice take stays a voice-track row";
    EXPECT_FALSE(back.voiceTrackDuckingEnabled);
    EXPECT_FALSE(back.stopAfter);
    EXPECT_EQ(back.url, row.url);
    EXPECT_EQ(back.title, row.title);
    EXPECT_EQ(back.artist, row.artist);
    EXPECT_EQ(back.albumName, row.albumName);
    EXPECT_EQ(back.duration, row.duration);
    EXPECT_EQ(back.albumArt, row.albumArt);
    EXPECT_EQ(back.albumArtPath, row.albumArtPath);
    EXPECT_EQ(back.segueToNext, row.segueToNext);
    EXPECT_FALSE(back.publishMetadata);
    EXPECT_EQ(back.defaultTrimStartSeconds, 1);
    EXPECT_EQ(back.defaultTrimEndSeconds, 2);
    EXPECT_EQ(back.introPointSeconds, 15);
    ASSERT_TRUE(back.silenceScan);
    // The source scan had 0.97 and a fade-out at 250 s. Only start, end and length travel, so the
    // confidence is replaced and the fade-out is lost.
    EXPECT_EQ(back.silenceScan->confidence, 0.75);
    EXPECT_FALSE(back.silenceScan->fadeOutStartSeconds);

    // Without a scan the three trim keys must be absent altogether, not written as zeros.
    row.silenceScan.reset();
    row.isVoiceTrack = false;
    const QJsonObject withoutScan = QJsonDocument::fromJson(makeDragPayload(row).toJson()).object();
    EXPECT_FALSE(withoutScan.contains("isVoiceTrack")) << "written only for a voice track";
    for (const char* key : {"silenceTrimStart", "silenceTrimEnd", "silenceTrimDuration"}) {
        EXPECT_FALSE(withoutScan.contains(key)) << key;
    }
}

TEST_F(DragPayloadTest, PayloadsThatAreIncompleteMistypedOrNotLocalFilesAreRefused)
{
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"no url", jsonText(without(minimalPayload(), "url"))},
        {"no title", jsonText(without(minimalPayload(), "title"))},
        {"no type", jsonText(without(minimalPayload(), "itemType"))},
        {"publish flag as text", jsonText(with(minimalPayload(), {{"publishMetadata", "true"}}))},
        {"segue of the wrong kind", jsonText(with(minimalPayload(), {{"segueToNext", 3}}))},
        {"segue with a mistyped field", jsonText(with(minimalPayload(), {{"segueToNext", QJsonObject{{"mode", 1}}}}))},
        {"web address", jsonText(with(minimalPayload(), {{"url", "http://example.com/a.mp3"}}))},
        {"another scheme", jsonText(with(minimalPayload(), {{"url", "smb://nas/a.mp3"}}))},
        {"file on another host", jsonText(with(minimalPayload(), {{"url", "file://nas/music/a.mp3"}}))},
        {"relative path", jsonText(with(minimalPayload(), {{"url", "a.mp3"}}))},
        {"plain text", "Halo - Beyonce"},
        {"a JSON array", "[]"},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(PlayoutDragPayload::fromJson(c.data)) << c.name;
        // The combined decoder must not let through what the item parser refused.
        EXPECT_FALSE(decodeLibraryDropPayload(c.data)) << c.name;
    }
}

TEST_F(DragPayloadTest, ADropIsTriedAsASavedSegueFirstThenAsOneItem)
{
    const QJsonObject segue = savedSegueObject("saved-segue");
    // An unknown kind is ignored, so such an object is still judged as an item and passes only if
    // it has the item keys. The tag must match exactly. A saved segue with a web address inside is
    // refused outright, since its outer object has no url to be read as an item.
    const struct {
        const char* name;
        QByteArray data;
        int expected; // 0 saved segue, 1 single item, -1 nothing
    } cases[] = {
        {"saved segue", jsonText(segue), 0},
        {"another kind without a url", jsonText(savedSegueObject("other")), -1},
        {"the tag in other letter case", jsonText(savedSegueObject("Saved-Segue")), -1},
        {"another kind that is also an item", jsonText(with(minimalPayload(), {{"kind", "other"}, {"items", QJsonArray{}}})), 1},
        {"a saved segue whose item is a web address",
            jsonText(with(segue, {{"items", QJsonArray{with(segue["items"].toArray().first().toObject(),
                                                  {{"url", "https://example.com/a.mp3"}})}}})),
            -1},
        {"single item", jsonText(minimalPayload()), 1},
    };
    for (const auto& c : cases) {
        const std::optional<LibraryDropPayload> payload = decodeLibraryDropPayload(c.data);
        // The variant's index is compared directly, so the expected numbers depend on the saved
        // segue being its first alternative and the single item its second.
        EXPECT_EQ(payload ? int(payload->index()) : -1, c.expected) << c.name;
    }

    const SavedSegueDragPayload decoded =
        std::get<SavedSegueDragPayload>(decodeLibraryDropPayload(jsonText(segue)).value());
    ASSERT_EQ(decoded.items.size(), 1);
    EXPECT_EQ(decoded.items.first().title, "Into");
}

TEST_F(DragPayloadTest, PayloadsTravelAsPlainTextThatAnyApplicationCanRead)
{
    SavedSegueDragPayload segue;
    segue.items = {ShowSnapshotItem(songRow("One")), ShowSnapshotItem(imagingRow("Two"))};
    const QByteArray json = segue.toJson();
    EXPECT_TRUE(json.startsWith("{")) << json.constData();

    // The JSON is stored as the plain text of the drag, so reading the text and reading the
    // payload must give the same bytes.
    const std::unique_ptr<QMimeData> mime = makeDragMimeData(json);
    EXPECT_EQ(mime->text().toUtf8(), json);
    EXPECT_EQ(dragPayloadData(*mime), json);

    const auto dropped = decodeLibraryDropPayload(dragPayloadData(*mime));
    ASSERT_TRUE(dropped);
    const SavedSegueDragPayload back = std::get<SavedSegueDragPayload>(*dropped);
    EXPECT_EQ(back.kind, "saved-segue");
    ASSERT_EQ(back.items.size(), 2);
    EXPECT_EQ(back.items[1].itemType, "imaging");

    // Another application may add a charset to the text format's name; the payload must be found
    // under that name too. With no data at all the result is empty bytes, which the parser
    // refuses.
    QMimeData foreign;
    foreign.setData("text/plain;charset=utf-8", jsonText(minimalPayload()));
    EXPECT_TRUE(PlayoutDragPayload::fromJson(dragPayloadData(foreign)));
    EXPECT_TRUE(dragPayloadData(QMimeData()).isEmpty());
}
