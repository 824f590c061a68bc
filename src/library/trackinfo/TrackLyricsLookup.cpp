/*
 * Finds the lyrics of a song by asking two services in turn for cleaned-up forms of its artist and
 * title. The song becomes a list of distinct pairs, and a shared walk object takes them in order:
 * LRCLIB, then the fallback service, then the next pair. Each fetch builds its own address and
 * parses its own JSON, but both report the same answer type, so the walk only asks whether lyrics
 * came. A result that is known without a request is queued on the event loop, which keeps
 * completions from running inside the call that started them.
 */
#include "library/trackinfo/TrackLyricsLookup.h"

#include "library/trackinfo/QueryEncoding.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "library/trackinfo/TrackInfoService.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace kestovane::TrackInfoService {
namespace {

using Answer = TrackInfoAnswer<TrackLyrics>;

Answer noMatch()
{
    return Answer::failure(TrackInfoError::of(TrackInfoError::Case::noLyricsMatch));
}

// The match is the shortest one, so separate remarks go one by one and the text between them
// stays: "One (Live) Two [Mix]" becomes "One Two". A bracket that is never closed is left as it
// is.
QString withoutRemarks(const QString& text)
{
    static const QRegularExpression remark(QStringLiteral("\\s*[\\(\\[].*?[\\)\\]]"));
    return QString(text).remove(remark);
}

// The word needs white space on both sides, so "Daft" and a text that starts with "feat." are left
// whole. Everything after the word goes too: "Song ft. Ann & Bob" becomes "Song".
QString withoutFeaturedArtist(const QString& text)
{
    static const QRegularExpression featuring(QStringLiteral("\\s+(feat\\.?|ft\\.?|featuring)\\s+.*$"),
        QRegularExpression::CaseInsensitiveOption);
    return QString(text).remove(featuring).trimmed();
}

// Cuts at the first dash with spaces around it: "Song - Live - Mono" gives "Song", while a hyphen
// inside a word, as in "Jay-Z", is no cut.
QString beforeDash(const QString& text)
{
    const qsizetype dash = text.indexOf(QStringLiteral(" - "));
    return dash < 0 ? text : text.left(dash).trimmed();
}

QByteArray userAgent(bool withWebAddress)
{
    const QByteArray name = "Kestovane Linux";
    return withWebAddress ? name + " (" + QByteArray(kProductWebAddress) + ")" : name;
}

// Valid JSON whose top level is an array counts as unreadable too, so callers can look up keys
// straight away.
std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// An optional text field: absent or null gives nothing, another type spoils the answer.
bool readOptionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

Answer lrclibAnswer(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObject(body);
    // Without an object this is a null value, which fails the isBool test below. That test has to
    // come first, since the two reads after it dereference the object.
    const QJsonValue instrumental = object ? object->value(QStringLiteral("instrumental")) : QJsonValue();
    std::optional<QString> plain;
    std::optional<QString> synced;
    if (!instrumental.isBool() || !readOptionalText(*object, QStringLiteral("plainLyrics"), plain)
        || !readOptionalText(*object, QStringLiteral("syncedLyrics"), synced)) {
        return Answer::failure(TrackInfoError::decoding(QStringLiteral("The LRCLIB answer is not a lyrics record.")));
    }
    // Plain lyrics win whenever the field holds a string; the synced text is used only when plain
    // is absent or null. The source label below repeats the same test, so the two must change
    // together.
    const QString text = (plain ? *plain : synced ? stripLRCTimestamps(*synced) : QString()).trimmed();
    if (instrumental.toBool() || text.isEmpty()) {
        return noMatch();
    }
    return Answer::success({text, plain ? QStringLiteral("LRCLIB") : QStringLiteral("LRCLIB synced")});
}

Answer fallbackAnswer(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObject(body);
    const QJsonValue lyrics = object ? object->value(QStringLiteral("lyrics")) : QJsonValue();
    if (!lyrics.isString()) {
        return Answer::failure(TrackInfoError::decoding(QStringLiteral("The lyrics answer has no \"lyrics\".")));
    }
    const QString text = lyrics.toString().trimmed();
    if (text.isEmpty()) {
        return noMatch();
    }
    return Answer::success({text, QString::fromLatin1(kFallbackLyricsLabel)});
}

// Answers a failure later, as a request would, so callers never see an answer before the call
// returns.
void failLater(LyricsCompletion completion, Answer answer, const CancellationPtr& cancellation)
{
    // The token is read when the queued call runs, not when it is posted, so a cancellation made
    // in between still silences the answer. The completion is moved into the closure because the
    // caller's frame is gone by then.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [completion = std::move(completion), answer, cancellation] {
        if (!cancellation || !cancellation->isCancelled()) {
            completion(answer);
        }
    }, Qt::QueuedConnection);
}

// The pairs tried one after another; the state lives as long as a request is out for it.
struct LyricsWalk : std::enable_shared_from_this<LyricsWalk> {
    Song song;
    QList<LyricsQuery> queries;
    // Index of the pair to try next. It moves on before the request goes out, so a pair is never
    // tried twice.
    qsizetype next = 0;
    LyricsCompletion completion;
    CancellationPtr cancellation;

    // Each callback holds a shared pointer to the walk, which keeps it alive after lookupLyrics
    // has dropped its own. Any failure, whether a time-out, an HTTP error or unreadable JSON, just
    // leads to the next step, so a walk that runs out reports noLyricsMatch and not the last
    // error. After a cancellation no callback runs and the walk simply goes no further.
    void tryNextPair()
    {
        if (next >= queries.size()) {
            completion(noMatch());
            return;
        }
        const LyricsQuery query = queries.at(next++);
        fetchLRCLIBLyrics(song, query.artist, query.title, [self = shared_from_this(), query](const Answer& answer) {
            if (answer.ok()) {
                self->completion(answer);
                return;
            }
            fetchFallbackLyrics(query.artist, query.title, [self](const Answer& fallback) {
                if (fallback.ok()) {
                    self->completion(fallback);
                } else {
                    self->tryNextPair();
                }
            }, self->cancellation);
        }, cancellation);
    }
};

} // namespace

// Each form is cut from the one before, from the fullest to the barest. "Hello (Live) feat. Bob -
// Remix" gives itself, then "Hello feat. Bob - Remix", then "Hello"; the dash step yields "Hello"
// again and is dropped. The order matters, as the walk asks for the forms in this sequence.
QStringList queryVariants(const QString& text)
{
    const QString a = text.trimmed();
    if (a.isEmpty()) {
        return {};
    }
    const QString b = withoutRemarks(a);
    const QString c = withoutFeaturedArtist(b);
    const QString d = beforeDash(c);
    QStringList variants;
    QStringList matchTexts;
    for (const QString& candidate : {a, b, c, d}) {
        const QString variant = candidate.trimmed();
        const QString match = lookupMatchText(variant);
        // A cut can leave nothing, as with "(Intro)", and that form is skipped. A name of symbols
        // only, such as "!!!", has an empty match text but is still kept once.
        if (variant.isEmpty() || matchTexts.contains(match)) {
            continue;
        }
        variants.append(variant);
        matchTexts.append(match);
    }
    return variants;
}

// Four variants on each side at most make 16 pairs, and each pair can cost two requests. The first
// artist form meets every title form before the second artist form is used.
QList<LyricsQuery> lyricsQueries(const Song& song)
{
    QList<LyricsQuery> queries;
    QList<LyricsQuery> matchTexts;
    const QStringList titles = queryVariants(song.title);
    for (const QString& artist : queryVariants(song.artist)) {
        for (const QString& title : titles) {
            const LyricsQuery match{lookupMatchText(artist), lookupMatchText(title)};
            if (!matchTexts.contains(match)) {
                queries.append({artist, title});
                matchTexts.append(match);
            }
        }
    }
    return queries;
}

// Several tags in a row go together: "[00:12.50][01:10.00] Hello" becomes "Hello". Only tags with
// digits match, so a line such as "[ar:Name]" stays. A line that held just a tag becomes blank and
// still separates verses, except at the ends, where the trim takes it.
QString stripLRCTimestamps(const QString& text)
{
    static const QRegularExpression leadingTags(QStringLiteral("^\\s*(\\[[0-9]{1,2}:[0-9]{2}(?:\\.[0-9]{1,3})?\\]\\s*)+"));
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines = text.split(lineBreak);
    for (QString& line : lines) {
        line.remove(leadingTags);
    }
    return lines.join(u'\n').trimmed();
}

void lookupLyrics(const Song& song, LyricsCompletion completion, const CancellationPtr& cancellation)
{
    auto walk = std::make_shared<LyricsWalk>();
    walk->song = song;
    walk->queries = lyricsQueries(song);
    walk->completion = std::move(completion);
    walk->cancellation = cancellation;
    // With no pairs, tryNextPair would call the completion before this function returns, so the
    // empty case is answered through the event loop.
    if (walk->queries.isEmpty()) {
        failLater(walk->completion, noMatch(), cancellation);
        return;
    }
    walk->tryNextPair();
}

void fetchLRCLIBLyrics(const Song& song, const QString& artist, const QString& title, LyricsCompletion completion,
    const CancellationPtr& cancellation)
{
    if (artist.isEmpty() || title.isEmpty()) {
        failLater(std::move(completion), noMatch(), cancellation);
        return;
    }
    QList<QPair<QString, QString>> items{{QStringLiteral("track_name"), title}, {QStringLiteral("artist_name"), artist}};
    const QString album = song.albumName.value_or(QString()).trimmed();
    if (!album.isEmpty()) {
        items.append({QStringLiteral("album_name"), album});
    }
    // Converting NaN or infinity to an integer is undefined, so the length is tested before it is
    // rounded. A length of 215.6 seconds is sent as "216"; an unusable one is left out.
    if (song.durationSeconds && std::isfinite(*song.durationSeconds) && *song.durationSeconds > 0) {
        items.append({QStringLiteral("duration"), QString::number(qint64(std::round(*song.durationSeconds)))});
    }
    ServiceRequest request;
    request.url = addressUnder(lrclibBaseURL(), QStringLiteral("/api/get"));
    request.url.setQuery(encodedQuery(items));
    request.headers = {{"User-Agent", userAgent(true)}};
    request.timeoutSeconds = kLyricsTimeoutSeconds;
    request.serviceLabel = QStringLiteral("LRCLIB");
    fetchServiceAnswer(request, [completion = std::move(completion)](const TrackInfoAnswer<QByteArray>& answer) {
        completion(answer.ok() ? lrclibAnswer(*answer.value) : Answer::failure(answer.error));
    }, cancellation);
}

void fetchFallbackLyrics(const QString& artist, const QString& title, LyricsCompletion completion,
    const CancellationPtr& cancellation)
{
    if (artist.isEmpty() || title.isEmpty()) {
        failLater(std::move(completion), noMatch(), cancellation);
        return;
    }
    QUrl url = fallbackLyricsBaseURL().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    // The base path is read in its encoded form and strict mode takes percent signs as existing
    // escapes, so neither the base nor the two segments are encoded twice. Strict parsing can
    // reject the result, hence the validity test that follows.
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral("/v1/") + encodedPathSegment(artist) + u'/'
            + encodedPathSegment(title),
        QUrl::StrictMode);
    if (!url.isValid()) {
        failLater(std::move(completion), Answer::failure(TrackInfoError::of(TrackInfoError::Case::invalidRequest)), cancellation);
        return;
    }
    ServiceRequest request;
    request.url = url;
    request.headers = {{"User-Agent", userAgent(false)}};
    request.timeoutSeconds = kLyricsTimeoutSeconds;
    request.serviceLabel = QStringLiteral("Lyrics");
    fetchServiceAnswer(request, [completion = std::move(completion)](const TrackInfoAnswer<QByteArray>& answer) {
        completion(answer.ok() ? fallbackAnswer(*answer.value) : Answer::failure(answer.error));
    }, cancellation);
}

} // namespace kestovane::TrackInfoService
