#pragma once

#include "playout/PlayoutItem.h"

#include <QList>
#include <QString>

class QWidget;

namespace kestovane {

class PlayoutEngine;

// How a library tab adds its items to the end of the log under the add rules: what the rules
// refuse is offered again in an alert whose "Add Anyway" appends it without a second check. The
// texts are the tab's own. Main thread only.
struct RuleCheckedAdding {
    QString refusedTitle; // "Cannot add track"
    QString refusedFallback; // shown when the rules give no message
    QString batchTitle; // "Some tracks could not be added"
    QString batchNoun; // "tracks"
    QString batchFallback;

    void addOne(PlayoutEngine& engine, const PlayoutItem& item, QWidget* window) const;
    // Adds the items one after another in their order, as addOne does each: a refused item's
    // question is asked, and answered, before the next item is tried, so an item added anyway
    // keeps its place among the others and only one question is ever open.
    void addInTurn(PlayoutEngine& engine, const QList<PlayoutItem>& items, QWidget* window) const;
    // Appends what the rules allow at once, each checked against the log as the batch has left
    // it, then asks once about the rest.
    void addBatch(PlayoutEngine& engine, const QList<PlayoutItem>& items, QWidget* window) const;
};

} // namespace kestovane
