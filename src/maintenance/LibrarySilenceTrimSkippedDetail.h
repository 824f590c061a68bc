#pragma once

#include <QString>
#include <QUuid>

namespace kestovane {

// One song a silence-trim scan could not analyse. `id` is new for each detail, not the song's, so
// two failures of one song are two rows.
struct LibrarySilenceTrimSkippedDetail {
    QUuid id = QUuid::createUuid();
    QString title;
    QString reason;

    friend bool operator==(const LibrarySilenceTrimSkippedDetail&, const LibrarySilenceTrimSkippedDetail&) = default;
};

} // namespace kestovane
