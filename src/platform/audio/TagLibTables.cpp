/*
 * Makes TagLib do a few throwaway lookups, once per process, so that its lazily built tables exist
 * before threads share them.
 */
#include "platform/audio/TagLibTables.h"

#include <taglib/id3v1genres.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tpropertymap.h>

#include <mutex>

namespace kestovane {

namespace {

// A property round trip through each kind of tag whose tables are filled on first use.
template <typename Tag>
void roundTripProperties()
{
    TagLib::PropertyMap properties;
    properties.replace("TITLE", TagLib::String("title"));
    properties.replace("ARTIST", TagLib::String("artist"));
    properties.replace("ALBUM", TagLib::String("album"));
    properties.replace("GENRE", TagLib::String("Rock"));
    Tag tag;
    // Both directions are exercised: setProperties() maps property keys to the tag's own names,
    // and properties() maps them back. The result is discarded.
    tag.setProperties(properties);
    static_cast<void>(tag.properties());
}

} // namespace

void prepareTagLibTables()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        roundTripProperties<TagLib::ID3v2::Tag>();
        roundTripProperties<TagLib::MP4::Tag>();
        // The genre list and the lookup by name are each called directly.
        static_cast<void>(TagLib::ID3v1::genreList());
        static_cast<void>(TagLib::ID3v1::genreIndex("Rock"));
    });
}

} // namespace kestovane
