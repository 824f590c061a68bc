/*
 * Reads and writes chart rows and their cache as JSON through two field tables that tie keys to
 * members, so both directions share one list. The cache table nests the row table, so the clean-up
 * rule at the end of the row table also covers rows inside a cache. The record-level encode and
 * decode calls just hand over to these tables, while the whole-file pair adds the step to and from
 * bytes.
 */
#include "library/charts/MusicChartTrack.h"

#include "platform/foundation/BoundedText.h"
#include "platform/foundation/RecordFields.h"
#include "platform/foundation/ServiceBaseAddress.h"

namespace kestovane {
namespace {

// Built at the first call and kept for the life of the process. The language makes that build
// happen once even when threads race for it.
const RecordFields<MusicChartTrack>& trackFields()
{
    static const RecordFields<MusicChartTrack> fields = RecordFields<MusicChartTrack>()
        .required("id", &MusicChartTrack::id)
        .required("rank", &MusicChartTrack::rank)
        .required("title", &MusicChartTrack::title)
        .required("artist", &MusicChartTrack::artist)
        .optional("albumName", &MusicChartTrack::albumName)
        .optional("durationMS", &MusicChartTrack::durationMS)
        .optional("artworkURL", &MusicChartTrack::artworkURL)
        .optional("previewURL", &MusicChartTrack::previewURL)
        .optional("spotifyURL", &MusicChartTrack::spotifyURL)
        // A cache written before only web addresses were kept may hold others: they read as none.
        // One written before its texts were bounded may hold longer ones: they read cut.
        .rule({}, [](JsonReader&, MusicChartTrack& track) {
            for (std::optional<QUrl>* url : {&track.artworkURL, &track.previewURL, &track.spotifyURL}) {
                // One star asks whether the member holds an address, two stars give the address
                // itself. Resetting drops the link alone, so an unwanted address does not cost the
                // row.
                if (*url && !isOutsideWebAddress(**url)) {
                    url->reset();
                }
            }
            track.title = boundedText(track.title, MusicChartTrack::kLongestText);
            track.artist = boundedText(track.artist, MusicChartTrack::kLongestText);
            if (track.albumName) {
                track.albumName = boundedText(*track.albumName, MusicChartTrack::kLongestText);
            }
        });
    return fields;
}

const RecordFields<MusicChartCache>& cacheFields()
{
    static const RecordFields<MusicChartCache> fields = RecordFields<MusicChartCache>()
        .required("fetchedAt", &MusicChartCache::fetchedAt)
        .records("tracks", &MusicChartCache::tracks, trackFields());
    return fields;
}

} // namespace

void MusicChartTrack::encode(JsonWriter& writer, const MusicChartTrack& track)
{
    trackFields().encode(writer, track);
}

MusicChartTrack MusicChartTrack::decode(JsonReader& reader)
{
    return trackFields().decode(reader);
}

// An absent member is hashed as an empty text or as -1, so a row without an album and one with an
// empty album name share a hash. Equality still tells them apart, which is all a hash table needs.
size_t qHash(const MusicChartTrack& track, size_t seed) noexcept
{
    const auto urlText = [](const std::optional<QUrl>& url) { return url ? url->toString() : QString(); };
    return qHashMulti(seed, track.id, track.rank, track.title, track.artist, track.albumName.value_or(QString()),
        track.durationMS.value_or(-1), urlText(track.artworkURL), urlText(track.previewURL), urlText(track.spotifyURL));
}

void MusicChartCache::encode(JsonWriter& writer, const MusicChartCache& cache)
{
    cacheFields().encode(writer, cache);
}

MusicChartCache MusicChartCache::decode(JsonReader& reader)
{
    return cacheFields().decode(reader);
}

std::optional<QByteArray> MusicChartCache::encoded() const
{
    if (std::optional<QJsonObject> object = encodeRecord(*this, cacheFields())) {
        return toCompactJson(*object);
    }
    return std::nullopt;
}

std::optional<MusicChartCache> MusicChartCache::decoded(const QByteArray& bytes)
{
    return decodeRecordText(bytes, cacheFields());
}

} // namespace kestovane
