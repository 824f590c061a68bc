#pragma once

#include <QString>

namespace kestovane {

// Where a record being read or written sits inside the enclosing one ("items[2].intro"), and the
// first thing that went wrong with it. Only the first failure is kept; later ones are ignored so
// the error names the cause rather than its consequences. Plain value.
class JsonRecordStatus {
public:
    explicit JsonRecordStatus(QString path = {}) : m_path(std::move(path)) {}

    // Fails for a reason of the record's own, prefixed with the record's path.
    void fail(const QString& reason);
    // Fails naming the key: `key "items[2].title" is missing`.
    void failKey(const QString& key, const QString& problem);
    // Fails naming the key and the JSON kind its value should have: `key "volume" is not a number`.
    void failKind(const QString& key, const char* kind);

    // The path of a nested record stored under `key`.
    QString childPath(const QString& key) const;
    // True when the nested record succeeded; otherwise its error becomes this record's (when this
    // one has none yet).
    bool adoptChild(const JsonRecordStatus& child);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

} // namespace kestovane
