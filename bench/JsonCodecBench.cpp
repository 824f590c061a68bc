// Encoding and decoding a library-sized list of song records with the JSON helpers, to compact
// JSON bytes and back: the work of saving and loading the music library cache.

#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include "BenchSupport.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

using namespace kestovane;

namespace {

// Size of the generated list, also used as the item count for throughput and as the number the
// decode benchmark checks its result against.
constexpr int kCodecSongCount = 50000;

// One song record. The three std::optional fields may be missing from the JSON altogether;
// playCount and isExplicit are always written, but a reader falls back to 0 and false when they
// are missing.
struct CodecSong {
    QUuid id;
    QUrl url;
    QString title;
    QString artist;
    QString album;
    QString genre;
    double duration = 0;
    QDateTime dateAdded;
    std::optional<QDateTime> lastPlayed;
    std::optional<double> introSeconds;
    std::optional<QString> albumArtPath;
    int playCount = 0;
    bool isExplicit = false;
};

// The keys here must match those in decodeSong and in both plain-Qt functions. A key changed in
// one place breaks the round trip, or makes the ratio compare different work.
void encodeSong(JsonWriter& writer, const CodecSong& song)
{
    writer.set(QStringLiteral("id"), song.id)
        .set(QStringLiteral("url"), song.url)
        .set(QStringLiteral("title"), song.title)
        .set(QStringLiteral("artist"), song.artist)
        .set(QStringLiteral("album"), song.album)
        .set(QStringLiteral("genre"), song.genre)
        .set(QStringLiteral("duration"), song.duration)
        .set(QStringLiteral("dateAdded"), song.dateAdded)
        .setOptional(QStringLiteral("lastPlayed"), song.lastPlayed)
        .setOptional(QStringLiteral("introSeconds"), song.introSeconds)
        .setOptional(QStringLiteral("albumArtPath"), song.albumArtPath)
        .set(QStringLiteral("playCount"), song.playCount)
        .set(QStringLiteral("isExplicit"), song.isExplicit);
}

// Reads back what encodeSong wrote. Fields read with `required` must be in the record; the three
// optional fields stay empty when their key is missing.
CodecSong decodeSong(JsonReader& reader)
{
    CodecSong song;
    song.id = reader.required<QUuid>(QStringLiteral("id"));
    song.url = reader.required<QUrl>(QStringLiteral("url"));
    song.title = reader.required<QString>(QStringLiteral("title"));
    song.artist = reader.required<QString>(QStringLiteral("artist"));
    song.album = reader.required<QString>(QStringLiteral("album"));
    song.genre = reader.required<QString>(QStringLiteral("genre"));
    song.duration = reader.required<double>(QStringLiteral("duration"));
    song.dateAdded = reader.required<QDateTime>(QStringLiteral("dateAdded"));
    song.lastPlayed = reader.optional<QDateTime>(QStringLiteral("lastPlayed"));
    song.introSeconds = reader.optional<double>(QStringLiteral("introSeconds"));
    song.albumArtPath = reader.optional<QString>(QStringLiteral("albumArtPath"));
    song.playCount = reader.optional<int>(QStringLiteral("playCount"), 0);
    song.isExplicit = reader.optional<bool>(QStringLiteral("isExplicit"), false);
    return song;
}

// Builds the songs from the index alone, except for the random id. The remainders have different
// periods, so values repeat as in a real library: song 5000 gets "Artist 15" (5000 % 997) and
// "Album 999" (5000 % 4001).
std::vector<CodecSong> makeSongs()
{
    std::vector<CodecSong> songs;
    songs.reserve(kCodecSongCount);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < kCodecSongCount; ++i) {
        CodecSong song;
        song.id = QUuid::createUuid();
        const QString artist = QStringLiteral("Artist %1").arg(i % 997);
        const QString album = QStringLiteral("Album %1").arg(i % 4001);
        // The two-string arg fills %1 and %2 in one pass, then each later arg takes the lowest
        // place left. Song 5000 becomes ".../Artist 15/Album 999/1 Track Title Number 5000.mp3".
        song.url = QUrl::fromLocalFile(QStringLiteral("/home/dj/Music/%1/%2/%3 Track Title Number %4.mp3")
                                           .arg(artist, album).arg(i % 20 + 1).arg(i));
        song.title = QStringLiteral("Track Title Number %1").arg(i);
        song.artist = artist;
        song.album = album;
        song.genre = QStringLiteral("Genre %1").arg(i % 31);
        // Between 120 and about 548.4 seconds. Sevenths mostly have no short decimal form (song 1
        // lasts 120.142857...), so number formatting and parsing get real work.
        song.duration = 120.0 + (i % 3000) / 7.0;
        // The cast comes before the multiplication because the last song's offset, 49999 * 61001 =
        // 3049988999 ms, does not fit a 32-bit int. The odd millisecond gives most dates a
        // fractional second.
        song.dateAdded = start.addMSecs(qint64(i) * 61'001);
        // The optional fields are set on every third, second and fifth song. These periods share
        // no factor, so each mix of present and missing fields turns up within any 30 songs.
        if (i % 3 == 0) {
            song.lastPlayed = start.addSecs(86'400 * 30 + i);
        }
        if (i % 2 == 0) {
            song.introSeconds = (i % 400) / 13.0;
        }
        if (i % 5 == 0) {
            song.albumArtPath = QStringLiteral("artwork/%1.jpg").arg(i % 4001);
        }
        song.playCount = i % 57;
        song.isExplicit = i % 11 == 0;
        songs.push_back(std::move(song));
    }
    return songs;
}

// Both benchmarks share this list. It is built at the first call, so callers fetch it before their
// timed loop.
const std::vector<CodecSong>& songs()
{
    static const std::vector<CodecSong> list = makeSongs();
    return list;
}

// Covers both halves of saving: turning the records into a JSON array, then writing that array as
// compact text.
QByteArray encodeAll(const std::vector<CodecSong>& list)
{
    return toCompactJson(encodeRecordList(list, encodeSong).array);
}

// The reference: the same text built with plain Qt calls, without the helpers' checks.
QByteArray encodeAllWithPlainQt(const std::vector<CodecSong>& list)
{
    QJsonArray array;
    for (const CodecSong& song : list) {
        QJsonObject object;
        // The id is written in upper case without braces, to give the same text as the helpers.
        object.insert(QStringLiteral("id"), song.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("url"), song.url.toString(QUrl::FullyEncoded));
        object.insert(QStringLiteral("title"), song.title);
        object.insert(QStringLiteral("artist"), song.artist);
        object.insert(QStringLiteral("album"), song.album);
        object.insert(QStringLiteral("genre"), song.genre);
        object.insert(QStringLiteral("duration"), song.duration);
        // Dates are seconds counted from a point 978307200000 ms after the Unix epoch. The first
        // song, at 1704067200000 ms, becomes 725760000; dividing by 1000.0 rather than 1000 keeps
        // the milliseconds as a fraction.
        object.insert(QStringLiteral("dateAdded"), (song.dateAdded.toMSecsSinceEpoch() - 978307200000LL) / 1000.0);
        // An empty optional leaves its key out instead of writing null; decodeAllWithPlainQt
        // relies on this when it tests contains().
        if (song.lastPlayed) {
            object.insert(QStringLiteral("lastPlayed"), (song.lastPlayed->toMSecsSinceEpoch() - 978307200000LL) / 1000.0);
        }
        if (song.introSeconds) {
            object.insert(QStringLiteral("introSeconds"), *song.introSeconds);
        }
        if (song.albumArtPath) {
            object.insert(QStringLiteral("albumArtPath"), *song.albumArtPath);
        }
        object.insert(QStringLiteral("playCount"), song.playCount);
        object.insert(QStringLiteral("isExplicit"), song.isExplicit);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<CodecSong> decodeAll(const QByteArray& json)
{
    // As a store reads its file.
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(json);
    // The local `tree` keeps the parsed document alive until the records have been built from its
    // root.
    return decodeRecordList(tree->root(), decodeSong).records;
}

// The reference for decodeAll, reading the same keys without the helpers. Text that does not parse
// gives an empty array, and so an empty list.
QList<CodecSong> decodeAllWithPlainQt(const QByteArray& json)
{
    const auto date = [](const QJsonValue& value) {
        // The reverse of the encoder's date step: back to milliseconds, then the same offset added
        // again.
        return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble() * 1000.0) + 978307200000LL, QTimeZone::utc());
    };
    QList<CodecSong> list;
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        CodecSong song;
        song.id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
        song.url = QUrl(object.value(QStringLiteral("url")).toString());
        song.title = object.value(QStringLiteral("title")).toString();
        song.artist = object.value(QStringLiteral("artist")).toString();
        song.album = object.value(QStringLiteral("album")).toString();
        song.genre = object.value(QStringLiteral("genre")).toString();
        song.duration = object.value(QStringLiteral("duration")).toDouble();
        song.dateAdded = date(object.value(QStringLiteral("dateAdded")));
        if (object.contains(QStringLiteral("lastPlayed"))) {
            song.lastPlayed = date(object.value(QStringLiteral("lastPlayed")));
        }
        if (object.contains(QStringLiteral("introSeconds"))) {
            song.introSeconds = object.value(QStringLiteral("introSeconds")).toDouble();
        }
        if (object.contains(QStringLiteral("albumArtPath"))) {
            song.albumArtPath = object.value(QStringLiteral("albumArtPath")).toString();
        }
        // A missing key gives 0 here and false on the next line, the same defaults as in
        // decodeSong.
        song.playCount = object.value(QStringLiteral("playCount")).toInt();
        song.isExplicit = object.value(QStringLiteral("isExplicit")).toBool();
        list.push_back(std::move(song));
    }
    return list;
}

// Times the helpers and the plain-Qt reference back to back, taking turns at going first, so the
// ratio holds even when the machine is busy.
class PairedTiming {
public:
    // Runs both once; returns the seconds the helpers took.
    double time(const std::function<void()>& ours, const std::function<void()>& reference)
    {
        // Even rounds run the helpers first, odd rounds the reference, so neither always gets the
        // caches the other has warmed. The benchmarks' four iterations give each side two first
        // turns.
        const bool referenceFirst = (m_round++ % 2) == 1;
        if (referenceFirst) {
            m_reference += bench::secondsOf(reference);
        }
        const double seconds = bench::secondsOf(ours);
        m_ours += seconds;
        if (!referenceFirst) {
            m_reference += bench::secondsOf(reference);
        }
        return seconds;
    }
    // The helpers' time divided by the reference's time.
    double ratio() const { return m_ours / m_reference; }

private:
    // Totals over all rounds, so ratio() divides sum by sum: rounds of 10 and 12 ms against 5 and
    // 6 ms give 22 / 11 = 2. At least one round must have run before ratio() is asked.
    double m_ours = 0;
    double m_reference = 0;
    int m_round = 0;
};

// ratio_vs_plain_qt: the helpers' time divided by the reference's time (see PairedTiming).
void BM_EncodeSongsToCompactJson(benchmark::State& state)
{
    const std::vector<CodecSong>& list = songs();
    qsizetype bytes = 0;
    PairedTiming timing;
    for (auto _ : state) {
        QByteArray json;
        // Only the helpers' seconds become the iteration time; the reference affects nothing but
        // the ratio. DoNotOptimize keeps the compiler from dropping the reference's unused result.
        state.SetIterationTime(timing.time([&] { json = encodeAll(list); },
            [&] { benchmark::DoNotOptimize(encodeAllWithPlainQt(list).size()); }));
        bytes = json.size();
    }
    state.SetItemsProcessed(state.iterations() * kCodecSongCount);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["json_bytes"] = double(bytes);
    state.counters["ratio_vs_plain_qt"] = timing.ratio();
}
// UseManualTime makes the benchmark report the times given to SetIterationTime instead of the
// whole loop body. The iteration count is even so that both sides go first equally often.
BENCHMARK(BM_EncodeSongsToCompactJson)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_DecodeSongsFromCompactJson(benchmark::State& state)
{
    // Encoded once before the loop, so the decoding times contain no encoding.
    const QByteArray json = encodeAll(songs());
    qsizetype decoded = 0;
    PairedTiming timing;
    for (auto _ : state) {
        // Declared outside the timed call, so freeing the decoded songs is not counted.
        QList<CodecSong> list;
        state.SetIterationTime(timing.time([&] { list = decodeAll(json); },
            [&] { benchmark::DoNotOptimize(decodeAllWithPlainQt(json).size()); }));
        decoded = list.size();
    }
    // A decoder that dropped records would look faster than it is, so a short list turns the
    // result into an error.
    if (decoded != kCodecSongCount) {
        state.SkipWithError("not every song decoded");
    }
    state.SetItemsProcessed(state.iterations() * kCodecSongCount);
    state.SetBytesProcessed(state.iterations() * json.size());
    state.counters["ratio_vs_plain_qt"] = timing.ratio();
}
BENCHMARK(BM_DecodeSongsFromCompactJson)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace
