#pragma once

#include "platform/foundation/RecordFields.h"
#include "playout/PlayoutItem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

// What every stored form of a log row keeps alike: the log file's rows, the rows of saved shows
// and segues, and the record a library drag carries. Each record type holds these and adds its
// own fields (id, status, segue, flags) and its URL rule.
struct StoredRowFields {
    QUrl url;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> albumName;
    std::optional<QString> duration;
    std::optional<QByteArray> albumArt;
    std::optional<QString> albumArtPath;
    QString itemType; // "song" or "imaging" when made from a row; any text when read
    std::optional<bool> publishMetadata;
    std::optional<double> silenceTrimStart;
    std::optional<double> silenceTrimEnd;
    std::optional<double> silenceTrimDuration;
    std::optional<double> defaultTrimStartSeconds;
    std::optional<double> defaultTrimEndSeconds;
    std::optional<double> introPointSeconds;

    StoredRowFields() = default;

    friend bool operator==(const StoredRowFields&, const StoredRowFields&) = default;
    // The row's values as they stand: the publish flag and both default trims present, the three
    // scan numbers exactly when the row has a scan. Cheap: text and bytes are shared, not copied.
    explicit StoredRowFields(const PlayoutItem& item);

    // The same with every number storable: default trims that are not finite become 0, an intro
    // point that is not finite is left out, and so is a scan with a number that is not finite.
    static StoredRowFields storable(const PlayoutItem& item);

    // A new queued row of `type` with a fresh id, carrying these values: an absent publish flag
    // reads as `publishByDefault`, absent default trims as 0, and the numbers are made safe
    // (PlayoutItem::makeNumbersSafe). The record adds the rest (id, status, segue, scan, flags)
    // and makes them safe again.
    PlayoutItem playoutItem(PlayoutItem::PlayoutItemType type, bool publishByDefault) const;

    // The shared fields but the URL, whose rule each record sets itself, added to the record's
    // list: texts and the type required where a row cannot be without them, everything else
    // optional and left out when absent.
    template <class Record>
    static RecordFields<Record> withSharedFields(RecordFields<Record> fields)
    {
        using Row = StoredRowFields;
        return std::move(fields)
            .required("title", &Row::title)
            .optional("artist", &Row::artist)
            .optional("albumName", &Row::albumName)
            .optional("duration", &Row::duration)
            .optional("albumArt", &Row::albumArt)
            .optional("albumArtPath", &Row::albumArtPath)
            .required("itemType", &Row::itemType)
            .optional("publishMetadata", &Row::publishMetadata)
            .optional("silenceTrimStart", &Row::silenceTrimStart)
            .optional("silenceTrimEnd", &Row::silenceTrimEnd)
            .optional("silenceTrimDuration", &Row::silenceTrimDuration)
            .optional("defaultTrimStartSeconds", &Row::defaultTrimStartSeconds)
            .optional("defaultTrimEndSeconds", &Row::defaultTrimEndSeconds)
            .optional("introPointSeconds", &Row::introPointSeconds);
    }

    // The URL written as it stands and read back only when it names a local file; any other URL
    // fails the record, like a value of the wrong kind.
    template <class Record>
    static RecordFields<Record> withLocalFileUrl(RecordFields<Record> fields)
    {
        return std::move(fields).rule(
            [](JsonWriter& writer, const Record& record) { writeUrl(writer, record.url); },
            [](JsonReader& reader, Record& record) { record.url = readLocalFileUrl(reader); });
    }

    // The three stored scan numbers as a scan of `confidence`, when they describe an audible
    // window (start before end, a length above 0).
    std::optional<SilenceScanResult> storedScan(double confidence) const;

private:
    static void writeUrl(JsonWriter& writer, const QUrl& url);
    static QUrl readLocalFileUrl(JsonReader& reader);
};

} // namespace kestovane
