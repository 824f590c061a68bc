#pragma once

#include "playout/ShowSnapshotItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// A named group of consecutive log rows kept with their segues, so that the same transition can
// be put back into the log later. Two records are the same record when their ids are equal.
struct SavedSegueRecord {
    QUuid id = QUuid::createUuid(); // never changes
    QString name;
    QDateTime createdAt; // never changes
    QDateTime updatedAt; // equal to createdAt when made; the store lists the latest first
    QList<ShowSnapshotItem> items; // in log order

    friend bool operator==(const SavedSegueRecord& a, const SavedSegueRecord& b) { return a.id == b.id; }

    static void encode(JsonWriter& writer, const SavedSegueRecord& record);
    // All five keys are required; one item that fails to decode fails the record.
    static SavedSegueRecord decode(JsonReader& reader);
};

} // namespace kestovane
