/*
 * Turns a link into the address of an embed page, and the bytes of a page into tracks. On the way
 * out, playlistID() finds the ID in the text and embedPlaylistURL() sets it under a base address.
 * On the way back, tracksFromPage() decodes the bytes, has extractNextData() cut the JSON out of
 * its script element and has findTrackList() search it. A step that fails gives nothing, so
 * unreadable pages and pages without tracks look the same to the caller.
 */
#include "shows/PlaylistPageReading.h"

#include "platform/foundation/ServiceBaseAddress.h"
#include "shows/AutomationSpotifyPreset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kestovane::PlaylistPageReading {
namespace {

const QString kEmbedMarker = QStringLiteral("/embed/playlist/");
const QString kPageMarker = QStringLiteral("/playlist/");
const QString kDataStart = QStringLiteral("<script id=\"__NEXT_DATA__\" type=\"application/json\">");
const QString kDataEnd = QStringLiteral("</script>");

bool isPlaylistID(const QString& text)
{
    // With letters and digits alone, at least 16 of them, no slash, dot or percent sign can enter
    // the path built from the ID.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{16,}$"));
    return pattern.match(text).hasMatch();
}

// The first piece after the marker, cut at every "?" and "/".
QString firstPieceAfter(const QString& text, qsizetype markerEnd)
{
    static const QRegularExpression separators(QStringLiteral("[?/]"));
    // Skipping empty parts lets a doubled slash pass: "/abc?x=1" after the marker still gives
    // "abc".
    const QStringList pieces = text.mid(markerEnd).split(separators, Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray array = value.toArray();
    // One entry of another kind rules out the whole array, while an empty array passes, as all_of
    // is true for no elements.
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& entry) { return entry.isObject(); });
}

} // namespace

std::optional<QString> playlistID(const QString& link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Without a marker in the text, the whole of it is tried as a bare ID.
    QString id = trimmed;
    for (const QString& marker : {kEmbedMarker, kPageMarker}) {
        const qsizetype at = trimmed.indexOf(marker);
        if (at >= 0) {
            // The first marker found decides: if the piece after it is no ID, the other marker is
            // not tried.
            id = firstPieceAfter(trimmed, at + marker.size());
            break;
        }
    }
    return isPlaylistID(id) ? std::optional(id) : std::nullopt;
}

std::optional<QUrl> embedPlaylistURL(const QString& link, const QUrl& base)
{
    const std::optional<QString> id = playlistID(link);
    if (!id) {
        return std::nullopt;
    }
    // The marker brings its own leading slash, so the base gives up its trailing one: the path
    // "/x/" becomes "/x/embed/playlist/" and the ID. A query or fragment of the base would
    // otherwise end up behind the ID.
    QUrl page = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    page.setPath(page.path() + kEmbedMarker + *id);
    return page;
}

QUrl playlistPageBase()
{
    // The setting counts only if it is accepted as a base address; otherwise the built-in one is
    // used.
    return acceptedServiceBaseAddress(playlistPageAddress())
        .value_or(QUrl(QString::fromLatin1(kDefaultPlaylistPageAddress)));
}

std::optional<QString> extractNextData(const QString& page)
{
    const qsizetype start = page.indexOf(kDataStart);
    if (start < 0) {
        return std::nullopt;
    }
    const qsizetype from = start + kDataStart.size();
    // Searched from behind the start marker, so the closing tags of earlier scripts are not taken
    // for this one.
    const qsizetype end = page.indexOf(kDataEnd, from);
    if (end < 0) {
        return std::nullopt;
    }
    QString data = page.mid(from, end - from);
    // In this order: an escaped "&quot;" stays "&quot;", an escaped "&#x27;" becomes an apostrophe.
    data.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    data.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    data.replace(QStringLiteral("&#x27;"), QStringLiteral("'"));
    return data;
}

QList<AutomationSpotifyTrack> findTrackList(const QJsonValue& value, int depth)
{
    // The page decides how deeply its JSON nests, so this bounds the recursion; anything deeper
    // counts as holding no tracks.
    if (depth > kMaxSearchDepth) {
        return {};
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonValue trackList = object.value(QStringLiteral("trackList"));
        // A fitting "trackList" settles this object even when no entry in it is usable: its other
        // members are then not searched.
        if (isArrayOfObjects(trackList)) {
            QList<AutomationSpotifyTrack> tracks;
            for (const QJsonValue& entry : trackList.toArray()) {
                if (std::optional<AutomationSpotifyTrack> track = trackFromEntry(entry.toObject())) {
                    tracks.append(std::move(*track));
                }
            }
            return tracks;
        }
        for (auto member = object.begin(); member != object.end(); ++member) {
            QList<AutomationSpotifyTrack> found = findTrackList(member.value(), depth + 1);
            // Empty means not found, so a list without usable entries in one branch does not hide
            // a filled one in a later branch. The first filled list wins, and lists are not
            // merged.
            if (!found.isEmpty()) {
                return found;
            }
        }
        return {};
    }
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            QList<AutomationSpotifyTrack> found = findTrackList(element, depth + 1);
            if (!found.isEmpty()) {
                return found;
            }
        }
    }
    return {};
}

// The artist comes from "subtitle". An entry where either text is missing, empty or not a string
// is left out alone, and the rest of its list stays.
std::optional<AutomationSpotifyTrack> trackFromEntry(const QJsonObject& entry)
{
    const QJsonValue title = entry.value(QStringLiteral("title"));
    const QJsonValue subtitle = entry.value(QStringLiteral("subtitle"));
    if (!title.isString() || !subtitle.isString() || title.toString().isEmpty() || subtitle.toString().isEmpty()) {
        return std::nullopt;
    }
    return AutomationSpotifyTrack{title.toString(), subtitle.toString()};
}

QList<AutomationSpotifyTrack> tracksFromPage(const QByteArray& body)
{
    // Stateless makes a character cut off at the end of the body an error instead of a wait for
    // more bytes. Any decoding error discards the whole page.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString page = decoder.decode(body);
    if (decoder.hasError()) {
        return {};
    }
    const std::optional<QString> data = extractNextData(page);
    if (!data) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data->toUtf8(), &error);
    // A JSON document may also be an array at the top; such a page gives no tracks.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    return findTrackList(document.object());
}

} // namespace kestovane::PlaylistPageReading
