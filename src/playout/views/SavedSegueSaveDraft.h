#pragma once

#include "playout/ShowSnapshotItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace kestovane {

// What the "Save Segue" sheet opens with: the whole log as it stood when the operator asked, the
// items to tick at first and the name to suggest.
struct SavedSegueSaveDraft {
    QUuid id = QUuid::createUuid();
    QString suggestedName;
    QList<ShowSnapshotItem> snapshots; // the whole log, in log order
    QSet<QUuid> initiallySelectedIDs;
};

} // namespace kestovane
