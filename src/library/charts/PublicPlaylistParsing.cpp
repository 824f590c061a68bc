/*
 * Turns three kinds of answer about a playlist into one result: the web service's JSON, the
 * playlist page's base64 state and the embed page's JSON. Each parser walks to its array of
 * entries, has tracksOf build rows with a builder for that format, then fills in the playlist's
 * own record. Small typed lookups give nothing for a missing key or a wrong kind, so a changed
 * document ends as no result or an absent member. The merge then joins what the two pages gave. No
 * state is kept between calls apart from constant patterns.
 */
#include "library/charts/PublicPlaylistParsing.h"

#include "library/charts/ChartSourceAddresses.h"
#include "library/charts/PageReading.h"
#include "platform/foundation/BoundedText.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

// Other attributes may stand on either side of the id here, while the next pattern needs its two
// attributes in exactly that order. Both captures are lazy, so they end at the first closing
// script tag.
const QString kInitialStatePattern = QStringLiteral("<script[^>]+id=\"initialState\"[^>]*>(.*?)</script>");
const QString kNextDataPattern = QStringLiteral("<script id=\"__NEXT_DATA__\" type=\"application/json\">(.*?)</script>");
// The content runs to the next double quote and must hold at least one character, so an empty
// content attribute counts as no title.
const QString kOgTitlePattern = QStringLiteral("<meta property=\"og:title\" content=\"([^\"]+)\"");
const QString kOgImagePattern = QStringLiteral("<meta property=\"og:image\" content=\"([^\"]+)\"");

// The JSON value kinds of the documents: a value of another kind counts as absent.
std::optional<QJsonObject> objectAt(const QJsonObject& object, const QString& key)
{
    // A missing key reads as an undefined value, which fails the kind test just as a null or a
    // text does.
    const QJsonValue value = object.value(key);
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<qint64> integerAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Keeps whole numbers: 12.0 gives 12, 12.5 counts as absent. The bound lies just under 2^53,
    // up to which a double holds every integer exactly, and it keeps the cast below within the
    // range of qint64. Negative numbers pass.
    if (std::floor(number) != number || std::abs(number) > 9.0e15) {
        return std::nullopt;
    }
    return qint64(number);
}

std::optional<QJsonArray> objectArrayAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    // One entry that is not an object rejects the whole array, so callers can use toObject on
    // entries without a test. An empty array passes.
    const bool allObjects = std::all_of(array.begin(), array.end(), [](const QJsonValue& entry) { return entry.isObject(); });
    return allObjects ? std::optional<QJsonArray>(array) : std::nullopt;
}

// Walks nested objects by their keys.
std::optional<QJsonObject> objectAtPath(QJsonObject object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const std::optional<QJsonObject> next = objectAt(object, QString::fromLatin1(key));
        if (!next) {
            return std::nullopt;
        }
        object = *next;
    }
    return object;
}

std::optional<QJsonObject> parsedObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A valid document whose top level is an array is refused as well, since the walks start from
    // an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// A title, artist or album name as a row keeps it: cleaned (see cleanDisplayText) and bounded. Only
// a stretch a little longer than the bound is cleaned, so a text of megabytes costs no more than
// a short one.
QString shownPlaylistText(const QString& text)
{
    // Cleaning comes before the bound so that runs of white space do not use up the length a row
    // may keep.
    return boundedText(cleanDisplayText(text.left(4 * kLongestPlaylistText)), kLongestPlaylistText);
}

// An entry's id: the service's ids are short; a longer one names no row.
std::optional<QString> playlistEntryID(const std::optional<QString>& id)
{
    // A long id is refused rather than cut, because a shortened id would name something else, and
    // rows are matched by id in the merge.
    return id && id->size() <= kLongestPlaylistEntryID ? id : std::nullopt;
}

std::optional<QUrl> webAddress(const std::optional<QString>& text)
{
    return text ? outsideWebAddress(*text) : std::nullopt;
}

// The last non-empty part of a "spotify:track:<id>" uri.
std::optional<QString> idOfURI(const QString& uri)
{
    // "spotify:track:abc" splits into three parts and gives "abc". Empty parts are skipped, so a
    // trailing colon changes nothing, and an empty text or one of colons alone gives nothing.
    const QStringList parts = uri.split(u':', Qt::SkipEmptyParts);
    return parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.last());
}

// The string "url" values of the entries of `array`.
QStringList urlsOf(const QJsonArray& array)
{
    QStringList urls;
    for (const QJsonValue& entry : array) {
        // Entries without a text under "url" are left out, so the list can be shorter than the
        // array, and first and last mean the first and last entry that has one.
        if (const std::optional<QString> url = stringAt(entry.toObject(), QStringLiteral("url"))) {
            urls.append(*url);
        }
    }
    return urls;
}

std::optional<QUrl> lastCoverArtSourceURL(const std::optional<QJsonObject>& coverArt)
{
    const std::optional<QJsonArray> sources = coverArt ? objectArrayAt(*coverArt, QStringLiteral("sources")) : std::nullopt;
    const QStringList urls = sources ? urlsOf(*sources) : QStringList();
    // Only the last address is tried: when it is not an acceptable web address the cover is
    // absent, even if an earlier source had one.
    return urls.isEmpty() ? std::nullopt : webAddress(urls.last());
}

std::optional<QUrl> initialStatePlaylistArtworkURL(const QJsonObject& entity)
{
    // The cover art comes first and the images are the fallback. Among the images, the first item
    // whose last source is an acceptable address wins.
    if (std::optional<QUrl> cover = lastCoverArtSourceURL(objectAt(entity, QStringLiteral("coverArt")))) {
        return cover;
    }
    const std::optional<QJsonObject> images = objectAt(entity, QStringLiteral("images"));
    const std::optional<QJsonArray> items = images ? objectArrayAt(*images, QStringLiteral("items")) : std::nullopt;
    for (const QJsonValue& item : items.value_or(QJsonArray())) {
        const std::optional<QJsonArray> sources = objectArrayAt(item.toObject(), QStringLiteral("sources"));
        const QStringList urls = sources ? urlsOf(*sources) : QStringList();
        if (std::optional<QUrl> url = urls.isEmpty() ? std::nullopt : webAddress(urls.last())) {
            return url;
        }
    }
    return std::nullopt;
}

std::optional<MusicChartTrack> webServicePlaylistTrack(qsizetype position, const QJsonObject& entry)
{
    const std::optional<QString> id = playlistEntryID(stringAt(entry, QStringLiteral("id")));
    const std::optional<QString> title = stringAt(entry, QStringLiteral("title"));
    // The id and title are what a row cannot do without. The other members have a fallback or stay
    // absent.
    if (!id || !title) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.id = *id;
    // A missing rank comes from the place in the answer, counted from 1. Entries that were dropped
    // keep their place: with the second of three unusable, the third still gets rank 3.
    track.rank = integerAt(entry, QStringLiteral("rank")).value_or(position + 1);
    track.title = shownPlaylistText(*title);
    track.artist = shownPlaylistText(stringAt(entry, QStringLiteral("artist")).value_or(QString()));
    if (const std::optional<QString> album = stringAt(entry, QStringLiteral("albumName"))) {
        track.albumName = shownPlaylistText(*album);
    }
    track.durationMS = integerAt(entry, QStringLiteral("durationMS"));
    track.artworkURL = webAddress(stringAt(entry, QStringLiteral("artworkURL")));
    track.previewURL = webAddress(stringAt(entry, QStringLiteral("previewURL")));
    track.spotifyURL = webAddress(stringAt(entry, QStringLiteral("spotifyURL")));
    // Covers both a missing link and one that was refused as a web address.
    if (!track.spotifyURL) {
        track.spotifyURL = musicServiceTrackURL(*id);
    }
    return track;
}

std::optional<MusicChartTrack> initialStateTrack(qsizetype position, const QJsonObject& entry)
{
    // The track's own members sit two levels down in an entry; without that object there is
    // nothing to build a row from.
    const std::optional<QJsonObject> data = objectAtPath(entry, {"itemV2", "data"});
    if (!data) {
        return std::nullopt;
    }
    const std::optional<QString> uri = stringAt(*data, QStringLiteral("uri"));
    const std::optional<QString> id = playlistEntryID(uri ? idOfURI(*uri) : std::nullopt);
    const std::optional<QString> name = stringAt(*data, QStringLiteral("name"));
    if (!id || !name) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.id = *id;
    track.rank = position + 1;
    track.title = shownPlaylistText(*name);
    QStringList artists;
    const std::optional<QJsonObject> artistList = objectAt(*data, QStringLiteral("artists"));
    // Names are joined in document order, so "A" and "B" give "A, B". An artist without a profile
    // name is skipped, and a missing or malformed list leaves an empty artist, which does not cost
    // the row.
    for (const QJsonValue& artist : artistList ? objectArrayAt(*artistList, QStringLiteral("items")).value_or(QJsonArray()) : QJsonArray()) {
        const std::optional<QJsonObject> profile = objectAt(artist.toObject(), QStringLiteral("profile"));
        if (const std::optional<QString> artistName = profile ? stringAt(*profile, QStringLiteral("name")) : std::nullopt) {
            // Each name is shortened before joining, so very long names do not build a huge text
            // that is then mostly thrown away.
            artists.append(artistName->left(4 * kLongestPlaylistText));
        }
    }
    track.artist = shownPlaylistText(artists.join(QStringLiteral(", ")));
    const std::optional<QJsonObject> album = objectAt(*data, QStringLiteral("albumOfTrack"));
    if (album) {
        if (const std::optional<QString> albumName = stringAt(*album, QStringLiteral("name"))) {
            track.albumName = boundedText(*albumName, kLongestPlaylistText);
        }
        track.artworkURL = lastCoverArtSourceURL(objectAt(*album, QStringLiteral("coverArt")));
    }
    const std::optional<QJsonObject> previews = objectAtPath(*data, {"previews", "audioPreviews"});
    const std::optional<QJsonArray> previewItems = previews ? objectArrayAt(*previews, QStringLiteral("items")) : std::nullopt;
    const QStringList previewURLs = previewItems ? urlsOf(*previewItems) : QStringList();
    if (!previewURLs.isEmpty()) {
        // Takes the first preview, unlike cover art, where the last source is used.
        track.previewURL = webAddress(previewURLs.first());
    }
    if (const std::optional<QJsonObject> duration = objectAt(*data, QStringLiteral("duration"))) {
        track.durationMS = integerAt(*duration, QStringLiteral("totalMilliseconds"));
    }
    track.spotifyURL = musicServiceTrackURL(*id);
    return track;
}

// Builds a row from the embed page, where the artist line is the entry's subtitle. The artwork
// passed in is the playlist's own cover, the same for every row, because no artwork is read from
// the entries.
std::optional<MusicChartTrack> nextDataTrack(qsizetype position, const QJsonObject& entry, const std::optional<QUrl>& artwork)
{
    const std::optional<QString> uri = stringAt(entry, QStringLiteral("uri"));
    const std::optional<QString> id = playlistEntryID(uri ? idOfURI(*uri) : std::nullopt);
    const std::optional<QString> title = stringAt(entry, QStringLiteral("title"));
    if (!id || !title) {
        return std::nullopt;
    }
    MusicChartTrack track;
    track.id = *id;
    track.rank = position + 1;
    track.title = shownPlaylistText(*title);
    track.artist = shownPlaylistText(stringAt(entry, QStringLiteral("subtitle")).value_or(QString()));
    track.durationMS = integerAt(entry, QStringLiteral("duration"));
    if (const std::optional<QJsonObject> preview = objectAt(entry, QStringLiteral("audioPreview"))) {
        track.previewURL = webAddress(stringAt(*preview, QStringLiteral("url")));
    }
    track.artworkURL = artwork;
    track.spotifyURL = musicServiceTrackURL(*id);
    return track;
}

// The rows a playlist holds as far as one answer tells: its usable rows, or every entry when the
// rows were cut at kMostPlaylistRows.
qint64 rowCountOf(const QList<MusicChartTrack>& tracks, const QJsonArray& entries)
{
    // Were the limit 100, then 60 entries with 58 usable would give 58, while 250 entries cut at
    // 100 rows would give 250.
    return tracks.size() < kMostPlaylistRows ? tracks.size() : std::max(qint64(tracks.size()), qint64(entries.size()));
}

template <typename BuildTrack>
QList<MusicChartTrack> tracksOf(const QJsonArray& entries, BuildTrack build)
{
    QList<MusicChartTrack> tracks;
    // Stops as soon as the list is full, so the remaining entries are not built. The builder gets
    // the index of the entry, not the number of rows so far, which is why ranks can have gaps.
    for (qsizetype i = 0; i < entries.size() && tracks.size() < kMostPlaylistRows; ++i) {
        if (std::optional<MusicChartTrack> track = build(i, entries.at(i).toObject())) {
            tracks.append(std::move(*track));
        }
    }
    return tracks;
}

} // namespace

// Tries the most telling form first: a playlist uri, then an address on the music service's host,
// then a bare id. The first two are searched for anywhere in the text, so whatever follows the id,
// such as "?x=1", is ignored. The bare id must be the whole text and at least 16 characters long,
// so ordinary words are not taken for ids.
std::optional<QString> spotifyPlaylistID(const QString& link)
{
    const QString trimmed = link.trimmed();
    if (std::optional<QString> id = firstRegexCapture(trimmed, QStringLiteral("spotify:playlist:([A-Za-z0-9]+)"))) {
        return id;
    }
    // The configured pages' host; a port after it (a test server's) is allowed.
    const QString host = QRegularExpression::escape(musicServicePagesBaseURL().host());
    if (std::optional<QString> id = firstRegexCapture(trimmed, host + QStringLiteral("(?::\\d+)?/playlist/([A-Za-z0-9]+)"))) {
        return id;
    }
    return firstRegexCapture(trimmed, QStringLiteral("^([A-Za-z0-9]{16,})$"));
}

std::optional<QDateTime> internetDateTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    // The form is checked first because Qt's ISO parser is more lenient: it takes a date alone, or
    // a time without a zone, which it reads as local time.
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        date = QDateTime::fromString(text, Qt::ISODate);
    }
    // A text can have the right form and still name no real day: month 13 passes the pattern but
    // gives an invalid date, and so nothing.
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::optional<SpotifyPlaylistFetchResult> parseWebServicePlaylist(const QByteArray& body, const QString& id,
    const QUrl& pageURL, const QDateTime& now)
{
    const std::optional<QJsonObject> answer = parsedObject(body);
    const std::optional<QJsonObject> playlist = answer ? objectAt(*answer, QStringLiteral("playlist")) : std::nullopt;
    const std::optional<QJsonArray> entries = answer ? objectArrayAt(*answer, QStringLiteral("tracks")) : std::nullopt;
    if (!playlist || !entries) {
        return std::nullopt;
    }
    SpotifyPlaylistFetchResult result;
    result.tracks = tracksOf(*entries, webServicePlaylistTrack);
    // An answer without a usable row counts as no answer, which sends fetchPublicPlaylist on to
    // the public pages. The two page parsers do return a result with no rows, whose title and
    // count the merge can still use.
    if (result.tracks.isEmpty()) {
        return std::nullopt;
    }
    SpotifyPlaylistRecord& record = result.record;
    record.id = stringAt(*playlist, QStringLiteral("id")).value_or(id);
    const std::optional<QString> title = stringAt(*playlist, QStringLiteral("title"));
    record.title = title ? shownPlaylistText(*title) : QString::fromLatin1(kDefaultPlaylistTitle);
    record.url = webAddress(stringAt(*playlist, QStringLiteral("url"))).value_or(pageURL);
    record.artworkURL = webAddress(stringAt(*playlist, QStringLiteral("artworkURL")));
    // The stated count is never allowed below the rows in hand: 10 stated with 50 rows gives 50,
    // and a missing or negative count gives the row count.
    record.trackCount = std::max(integerAt(*playlist, QStringLiteral("trackCount")).value_or(0), rowCountOf(result.tracks, *entries));
    const std::optional<QString> fetchedAt = stringAt(*answer, QStringLiteral("fetchedAt"));
    // The service's own time is preferred, as its answer may be older than this request. A missing
    // or unreadable time falls back to the time passed in.
    result.fetchedAt = (fetchedAt ? internetDateTime(*fetchedAt) : std::nullopt).value_or(now);
    return result;
}

std::optional<SpotifyPlaylistFetchResult> parseInitialStatePlaylist(const QString& page, const QString& id,
    const QUrl& pageURL, const QDateTime& now)
{
    const std::optional<QString> encoded = firstRegexCapture(page, kInitialStatePattern);
    if (!encoded) {
        return std::nullopt;
    }
    // With the abort flag a character outside the base64 alphabet makes the whole decoding fail;
    // by default it would be skipped and the rest decoded.
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Looks at the original text, because toLatin1 replaces characters it cannot hold and so
    // changes what the decoder sees.
    const bool ascii = std::all_of(encoded->begin(), encoded->end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!decoded || !ascii) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> document = parsedObject(*decoded);
    const std::optional<QJsonObject> items = document ? objectAtPath(*document, {"entities", "items"}) : std::nullopt;
    // The entity is looked up under the requested id, so the data of another playlist on the same
    // page is not picked up.
    const std::optional<QJsonObject> entity = items ? objectAt(*items, QStringLiteral("spotify:playlist:") + id) : std::nullopt;
    const std::optional<QJsonObject> content = entity ? objectAt(*entity, QStringLiteral("content")) : std::nullopt;
    const std::optional<QJsonArray> entries = content ? objectArrayAt(*content, QStringLiteral("items")) : std::nullopt;
    // Having entries proves that each step before them succeeded, so the entity and content can be
    // dereferenced below without another test.
    if (!entries) {
        return std::nullopt;
    }
    SpotifyPlaylistFetchResult result;
    result.tracks = tracksOf(*entries, initialStateTrack);
    SpotifyPlaylistRecord& record = result.record;
    record.id = id;
    record.url = pageURL;
    if (const std::optional<QString> name = stringAt(*entity, QStringLiteral("name"))) {
        record.title = shownPlaylistText(*name);
    } else if (const std::optional<QString> ogTitle = firstRegexCapture(page, kOgTitlePattern)) {
        // The meta tag's text comes from an HTML attribute and needs its entities decoded. The
        // name above comes from JSON and does not.
        record.title = shownPlaylistText(decodeHTMLEntities(ogTitle->left(4 * kLongestPlaylistText)));
    } else {
        record.title = QString::fromLatin1(kDefaultPlaylistTitle);
    }
    record.artworkURL = initialStatePlaylistArtworkURL(*entity);
    if (!record.artworkURL) {
        record.artworkURL = webAddress(firstRegexCapture(page, kOgImagePattern));
    }
    // The page's total is taken as it stands and may exceed the rows, as a page can list just part
    // of a long playlist. Without a total the count comes from the rows and entries.
    record.trackCount = integerAt(*content, QStringLiteral("totalCount")).value_or(rowCountOf(result.tracks, *entries));
    result.fetchedAt = now;
    return result;
}

std::optional<SpotifyPlaylistFetchResult> parseNextDataPlaylist(const QString& page, const QString& id,
    const QUrl& pageURL, const QDateTime& now)
{
    const std::optional<QString> json = firstRegexCapture(page, kNextDataPattern);
    // The JSON parser works on UTF-8 bytes, so the captured text is encoded again.
    const std::optional<QJsonObject> document = json ? parsedObject(json->toUtf8()) : std::nullopt;
    const std::optional<QJsonObject> entity
        = document ? objectAtPath(*document, {"props", "pageProps", "state", "data", "entity"}) : std::nullopt;
    const std::optional<QJsonArray> entries = entity ? objectArrayAt(*entity, QStringLiteral("trackList")) : std::nullopt;
    if (!entries) {
        return std::nullopt;
    }
    const std::optional<QUrl> artwork = lastCoverArtSourceURL(objectAt(*entity, QStringLiteral("coverArt")));
    SpotifyPlaylistFetchResult result;
    // Capturing the cover by reference is fine because tracksOf calls the builder before it
    // returns and does not keep it.
    result.tracks = tracksOf(*entries, [&artwork](qsizetype position, const QJsonObject& entry) {
        return nextDataTrack(position, entry, artwork);
    });
    SpotifyPlaylistRecord& record = result.record;
    record.id = id;
    record.url = pageURL;
    const std::optional<QString> title = stringAt(*entity, QStringLiteral("title"));
    const std::optional<QString> name = stringAt(*entity, QStringLiteral("name"));
    // Prefers the title, then the name, then the default. An empty title still counts as present
    // and stops the search there.
    record.title = shownPlaylistText(title.value_or(name.value_or(QString::fromLatin1(kDefaultPlaylistTitle))));
    record.artworkURL = artwork;
    // No total is read from this document, so a partial list reports just what it shows. The merge
    // can raise the count from the page.
    record.trackCount = rowCountOf(result.tracks, *entries);
    result.fetchedAt = now;
    return result;
}

std::optional<SpotifyPlaylistFetchResult> mergedPlaylistResult(const std::optional<SpotifyPlaylistFetchResult>& fromPage,
    const std::optional<SpotifyPlaylistFetchResult>& fromEmbed)
{
    if (!fromPage && !fromEmbed) {
        return std::nullopt;
    }
    SpotifyPlaylistFetchResult best = fromPage ? *fromPage : *fromEmbed;
    // The embed page must have strictly more rows to be chosen; on a tie the playlist page wins.
    // With 50 rows on the page and 100 in the embed, the embed's rows and their order are kept.
    if (fromPage && fromEmbed && fromEmbed->tracks.size() > fromPage->tracks.size()) {
        best = *fromEmbed;
    }
    QHash<QString, MusicChartTrack> fillIn;
    // The page goes in first and an id already present is not replaced, so the page's row stands
    // for an id that both hold. For an id repeated within one source, the first row stands.
    for (const auto* source : {&fromPage, &fromEmbed}) {
        for (const MusicChartTrack& row : (*source) ? (*source)->tracks : QList<MusicChartTrack>()) {
            if (!fillIn.contains(row.id)) {
                fillIn.insert(row.id, row);
            }
        }
    }
    for (MusicChartTrack& row : best.tracks) {
        // The id is always found, since the rows of both results went into the table.
        const MusicChartTrack& other = fillIn.value(row.id);
        // When the embed's rows were chosen, a row that the page also holds takes the page's value
        // where there is one and otherwise keeps its own. The next lines do the same for the other
        // members.
        row.albumName = other.albumName ? other.albumName : row.albumName;
        row.durationMS = other.durationMS ? other.durationMS : row.durationMS;
        row.previewURL = other.previewURL ? other.previewURL : row.previewURL;
        // The page's artwork has to win here, because an embed row carries just the playlist's
        // cover. That cover is also the last resort for a row with none, taken from the chosen
        // result before its record is changed below.
        row.artworkURL = other.artworkURL ? other.artworkURL : (row.artworkURL ? row.artworkURL : best.record.artworkURL);
    }
    const qint64 rowCount = best.tracks.size();
    if (fromPage) {
        // The page's title is used even when the rows came from the embed. Its artwork replaces
        // the chosen one only when present, so a cover from the embed is not lost.
        best.record.title = fromPage->record.title;
        if (fromPage->record.artworkURL) {
            best.record.artworkURL = fromPage->record.artworkURL;
        }
        // The largest figure wins: a page stating 120 beside 100 embed rows gives 120, and a
        // stated total below the rows is raised to their number.
        best.record.trackCount = std::max({rowCount, fromPage->record.trackCount.value_or(0), best.record.trackCount.value_or(0)});
    } else if (!best.record.trackCount || rowCount > *best.record.trackCount) {
        best.record.trackCount = rowCount;
    }
    return best;
}

} // namespace kestovane
