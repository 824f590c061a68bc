/*
 * Turns the bytes of a catalog search answer into ITunesTrack values, and one such value into the
 * record that is shown. Decoding is all or nothing: decodeTrack reads each result through a
 * ResultReader, and the first result with an error ends the whole decoding with that text.
 * makeCatalogInfo runs later on a chosen result and cannot fail; it fills gaps with fallback texts
 * and drops addresses that do not parse.
 */
#include "library/trackinfo/TrackCatalogInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace kestovane {
namespace {

// Reads the fields of one result; the first field that is wrong leaves its text in `error`.
struct ResultReader {
    QJsonObject object;
    QString error;

    // Only the type is tested, so an empty string passes. On failure it returns an empty string
    // and reading goes on; the caller must look at `error` before using the track.
    QString required(const QString& key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isString()) {
            fail(QStringLiteral("A catalog result has no \"%1\".").arg(key));
        }
        return value.toString();
    }

    // Absent or null gives nothing; another type than text spoils the answer.
    std::optional<QString> text(const QString& key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        if (!value.isString()) {
            fail(QStringLiteral("A catalog result's \"%1\" is not text.").arg(key));
        }
        return value.toString();
    }

    // Absent or null gives nothing without an error. A fraction, another type or a magnitude above
    // `most` records an error, so 3.0 is accepted while 3.5 and "3" are not. Negative whole
    // numbers pass.
    std::optional<qint64> integer(const QString& key, qint64 most = std::numeric_limits<int>::max())
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        // JSON numbers are read as doubles here. The NaN default differs from every number, itself
        // included, so a value of another type cannot pass the whole-number test.
        const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!value.isDouble() || number != std::trunc(number) || std::abs(number) > double(most)) {
            fail(QStringLiteral("A catalog result's \"%1\" is not a whole number.").arg(key));
            return std::nullopt;
        }
        return qint64(number);
    }

    // The narrowing to int loses nothing, because the default limit of integer() is the largest
    // int.
    std::optional<int> smallInteger(const QString& key)
    {
        const std::optional<qint64> value = integer(key);
        return value ? std::optional<int>(int(*value)) : std::nullopt;
    }

    // Keeps the first message, so the reported field is the earliest bad one in the order
    // decodeTrack reads them.
    void fail(const QString& message)
    {
        if (error.isEmpty()) {
            error = message;
        }
    }
};

std::variant<ITunesTrack, QString> decodeTrack(const QJsonValue& value)
{
    if (!value.isObject()) {
        return QStringLiteral("A catalog result is not an object.");
    }
    ResultReader read{value.toObject(), {}};
    ITunesTrack track;
    track.trackName = read.required(QStringLiteral("trackName"));
    track.artistName = read.required(QStringLiteral("artistName"));
    track.collectionName = read.text(QStringLiteral("collectionName"));
    track.primaryGenreName = read.text(QStringLiteral("primaryGenreName"));
    track.country = read.text(QStringLiteral("country"));
    track.releaseDate = read.text(QStringLiteral("releaseDate"));
    // The wider limit allows lengths beyond int, yet stays within the range where a double holds
    // every whole number exactly.
    track.trackTimeMillis = read.integer(QStringLiteral("trackTimeMillis"), qint64(1) << 52);
    track.trackNumber = read.smallInteger(QStringLiteral("trackNumber"));
    track.trackCount = read.smallInteger(QStringLiteral("trackCount"));
    track.discNumber = read.smallInteger(QStringLiteral("discNumber"));
    track.discCount = read.smallInteger(QStringLiteral("discCount"));
    track.trackExplicitness = read.text(QStringLiteral("trackExplicitness"));
    track.artworkUrl100 = read.text(QStringLiteral("artworkUrl100"));
    track.previewUrl = read.text(QStringLiteral("previewUrl"));
    track.trackViewUrl = read.text(QStringLiteral("trackViewUrl"));
    // One check after all the reads is enough, since a failed read leaves its message behind.
    if (!read.error.isEmpty()) {
        return read.error;
    }
    return track;
}

std::optional<QUrl> catalogWebAddress(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QUrl url(*text, QUrl::StrictMode);
    // A relative text such as "art/1.jpg" is a valid QUrl but has no scheme, so it is dropped. The
    // scheme itself is not restricted here.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// Replaces only an absent text; one that is present but empty stays empty.
QString textOr(const std::optional<QString>& text, const QString& fallback)
{
    return text ? *text : fallback;
}

} // namespace

std::variant<QList<ITunesTrack>, QString> decodeITunesSearchResponse(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A body that parses but has an array at the top is refused here as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("The catalog answer is not a JSON object.");
    }
    const QJsonValue results = document.object().value(QStringLiteral("results"));
    if (!results.isArray()) {
        return QStringLiteral("The catalog answer has no \"results\".");
    }
    // An empty "results" array is a success with no tracks, not an error.
    QList<ITunesTrack> tracks;
    for (const QJsonValue& value : results.toArray()) {
        std::variant<ITunesTrack, QString> track = decodeTrack(value);
        if (const QString* error = std::get_if<QString>(&track)) {
            return *error;
        }
        tracks.append(std::get<ITunesTrack>(std::move(track)));
    }
    return tracks;
}

TrackCatalogInfo TrackInfoService::makeCatalogInfo(const ITunesTrack& result)
{
    const QString unknown = QStringLiteral("Unknown");
    TrackCatalogInfo info;
    info.title = result.trackName;
    info.artist = result.artistName;
    info.album = textOr(result.collectionName, QStringLiteral("Unknown Album"));
    info.genre = textOr(result.primaryGenreName, unknown);
    info.country = textOr(result.country, unknown);
    // The first ten characters of "2011-05-03T07:00:00Z" give "2011-05-03". A shorter text is kept
    // whole.
    info.releaseDate = result.releaseDate && !result.releaseDate->isEmpty() ? result.releaseDate->left(10) : unknown;
    // An absent length becomes 0, so the record does not tell the two apart.
    info.durationMS = result.trackTimeMillis.value_or(0);
    info.trackNumber = result.trackNumber;
    info.trackCount = result.trackCount;
    info.discNumber = result.discNumber;
    info.discCount = result.discCount;
    info.explicitness = result.trackExplicitness;
    std::optional<QString> artwork = result.artworkUrl100;
    // An address without the "100x100bb" part passes through unchanged. The swap is made on the
    // text, before it is parsed as an address.
    if (artwork) {
        artwork->replace(QStringLiteral("100x100bb"), QStringLiteral("600x600bb"));
    }
    info.artworkURL = catalogWebAddress(artwork);
    info.previewURL = catalogWebAddress(result.previewUrl);
    info.trackURL = catalogWebAddress(result.trackViewUrl);
    return info;
}

} // namespace kestovane
