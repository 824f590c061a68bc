#pragma once

#include "analysis/SegueSettings.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

// The fields that the log file's rows and the rows of saved shows and segues store alike. The two
// record types differ only in their URL rule and whether the status is required, which their own
// encoders and decoders add.

template <class Record>
void encodeStoredRowFields(JsonWriter& writer, const Record& record)
{
    writer.set("id", record.id)
        .set("url", record.url)
        .set("title", record.title)
        .setOptional("artist", record.artist)
        .setOptional("albumName", record.albumName)
        .setOptional("duration", record.duration)
        .setOptional("albumArt", record.albumArt)
        .setOptional("albumArtPath", record.albumArtPath)
        .set("itemType", record.itemType)
        .setRecord("segueToNext", record.segueToNext, SegueSettings::encode)
        .setOptional("isVoiceTrack", record.isVoiceTrack)
        .setOptional("voiceTrackDuckingEnabled", record.voiceTrackDuckingEnabled)
        .setOptional("stopAfter", record.stopAfter)
        .setOptional("publishMetadata", record.publishMetadata)
        .setOptional("silenceTrimStart", record.silenceTrimStart)
        .setOptional("silenceTrimEnd", record.silenceTrimEnd)
        .setOptional("silenceTrimDuration", record.silenceTrimDuration)
        .setOptional("defaultTrimStartSeconds", record.defaultTrimStartSeconds)
        .setOptional("defaultTrimEndSeconds", record.defaultTrimEndSeconds)
        .setOptional("introPointSeconds", record.introPointSeconds);
}

// Every shared field but the URL, whose rule each record type sets itself.
template <class Record>
void decodeStoredRowFields(JsonReader& reader, Record& record)
{
    record.id = reader.required<QUuid>("id");
    record.title = reader.required<QString>("title");
    record.artist = reader.optional<QString>("artist");
    record.albumName = reader.optional<QString>("albumName");
    record.duration = reader.optional<QString>("duration");
    record.albumArt = reader.optional<QByteArray>("albumArt");
    record.albumArtPath = reader.optional<QString>("albumArtPath");
    record.itemType = reader.required<QString>("itemType");
    record.segueToNext = reader.requiredRecord("segueToNext", SegueSettings::decode);
    record.isVoiceTrack = reader.optional<bool>("isVoiceTrack");
    record.voiceTrackDuckingEnabled = reader.optional<bool>("voiceTrackDuckingEnabled");
    record.stopAfter = reader.optional<bool>("stopAfter");
    record.publishMetadata = reader.optional<bool>("publishMetadata");
    record.silenceTrimStart = reader.optional<double>("silenceTrimStart");
    record.silenceTrimEnd = reader.optional<double>("silenceTrimEnd");
    record.silenceTrimDuration = reader.optional<double>("silenceTrimDuration");
    record.defaultTrimStartSeconds = reader.optional<double>("defaultTrimStartSeconds");
    record.defaultTrimEndSeconds = reader.optional<double>("defaultTrimEndSeconds");
    record.introPointSeconds = reader.optional<double>("introPointSeconds");
}

} // namespace kestovane
