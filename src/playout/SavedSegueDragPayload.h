#pragma once

#include "playout/ShowSnapshotItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// The record the saved-segues library puts on a drag: the stored rows of one saved segue, tagged
// with the kind "saved-segue". It shares the "text/plain" type with the other drag records; the
// log takes it only when it decodes and its kind is exactly that tag.
struct SavedSegueDragPayload {
    static inline const QString savedSegueKind = QStringLiteral("saved-segue");

    QString kind = savedSegueKind;
    QList<ShowSnapshotItem> items; // in log order

    // Both keys are required; one item that fails to decode fails the payload.
    static void encode(JsonWriter& writer, const SavedSegueDragPayload& payload);
    static SavedSegueDragPayload decode(JsonReader& reader);

    // The JSON text, or empty data when the payload cannot be written.
    QByteArray toJson() const;
    // None for anything that is not a JSON object of this record (whatever its kind).
    static std::optional<SavedSegueDragPayload> fromJson(const QByteArray& json);
};

} // namespace kestovane
