#pragma once

#include "playout/ShowSnapshotItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// A whole playout log kept under a name and an icon, to be loaded back later. The store keeps the
// rows as they came from the engine and never looks inside them.
struct SavedShowRecord {
    QUuid id = QUuid::createUuid(); // never changes
    QString name;
    QString iconSymbol; // a symbol name, kept as stored data
    QDateTime createdAt; // never changes
    QDateTime updatedAt; // the store lists the latest first
    QList<ShowSnapshotItem> items; // in log order

    static void encode(JsonWriter& writer, const SavedShowRecord& record);
    // All six keys are required; one row that fails to decode fails the show.
    static SavedShowRecord decode(JsonReader& reader);
};

} // namespace kestovane
