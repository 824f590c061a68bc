#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestovane {

// The answer of "/api/changelog": the required "entries", each with a required "version" and the
// optional "release_date", "updated_at" and "bullets". Unknown keys are ignored; a missing required
// key or a value of the wrong kind anywhere fails the whole answer.
struct ChangelogAPIResponse {
    struct Entry {
        QString version;
        std::optional<QString> releaseDate;
        std::optional<QString> updatedAt;
        std::optional<QStringList> bullets;
    };

    QList<Entry> entries;

    static std::optional<ChangelogAPIResponse> decode(QByteArray body);
};

} // namespace kestovane
