#pragma once

#include <QDateTime>
#include <QString>
#include <QByteArray>
#include <QMap>
#include <QVariantMap>

namespace kestovane {

// The file form of the preference store. Every value carries a type tag, so that Booleans,
// integers, doubles, text, bytes, lists and dictionaries come back as the kinds they were stored
// as (plain JSON would turn 1.0 into 1 and bytes into text):
//
//   {"version": 1,
//    "values": {"volume": {"double": 0.8}, "folders": {"array": [{"data": "L2hvbWU="}]}}}
//
// Tags: "bool", "integer" (JSON number, exact over the whole 64-bit range), "double", "string",
// "data" (Base64), "array" (tagged values), "dictionary" (an object of tagged values).
//
// Values handed to encode() must already be in the store's normalised form (see UserDefaults).
// Main thread only, like the store.
class PreferencesFile {
public:
    enum class Status {
        NothingStored, // no file, or an empty one
        Read,          // read; entries that could not be decoded were skipped
        Unreadable,    // not a preferences file at all; see movedAsideTo
    };

    struct LoadResult {
        Status status = Status::NothingStored;
        QVariantMap values;
        int skippedEntries = 0;
        // Each skipped entry's value as the file held it (compact JSON), by key: what a store
        // that owns the key may still read of it.
        QMap<QString, QByteArray> skippedValues;
        // For an unreadable file: where it was moved; empty when even the move failed, in which
        // case the caller must not write over the original.
        QString movedAsideTo;
    };

    // Reads the file. An unreadable file is moved aside under a timestamped name
    // ("preferences.json.unreadable-20261214-101500") and one diagnostic line goes to standard
    // output; skipped entries are reported in one line too.
    static LoadResult load(const QString& path);

    // Writes atomically (a temporary file renamed over the old one), creating the folder when
    // needed. On failure returns false and sets `error`; the old file is left as it was.
    static bool save(const QString& path, const QVariantMap& values, QString* error = nullptr);

    static QByteArray encode(const QVariantMap& values);
};

} // namespace kestovane
