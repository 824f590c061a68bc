#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class QMimeData;

namespace kestovane {

// The record a log row carries while it is dragged: which item moves. It travels as "text/plain"
// like the library's drag records, so the log tells them apart by content; only the log writes or
// reads it.
struct PlayoutLogReorderPayload {
    static inline const QString reorderKind = QStringLiteral("playout-reorder");

    QString kind = reorderKind;
    QUuid itemID;

    // Compact JSON with "kind" first and "itemID" second, the id as upper-case UUID text.
    QByteArray toJson() const;
    // The record when the data is a JSON object with both keys and its kind is exactly the
    // reorder tag; none otherwise, so the data can be offered to the next format.
    static std::optional<PlayoutLogReorderPayload> recognise(const QByteArray& data);
};

// The drag data of the row whose item has this id.
std::unique_ptr<QMimeData> reorderItemProvider(const QUuid& itemID);

} // namespace kestovane
