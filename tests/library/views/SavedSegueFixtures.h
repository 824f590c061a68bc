/*
 * Builds saved-segue records in memory from items that differ just in the fields a case needs. An
 * item's path comes from its title, so two items with the same title share a URL, which matters
 * wherever clips are looked up by URL.
 */
#pragma once

#include "playout/SavedSegueRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kestovane::test {

// Saved-segue records built in the test: items of one kind with the few fields a case names.
inline ShowSnapshotItem segueItem(const QString& title, const QString& type = QStringLiteral("song"),
    const std::function<void(ShowSnapshotItem&)>& change = {})
{
    ShowSnapshotItem item;
    item.id = QUuid::createUuid();
    item.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(title));
    item.title = title;
    item.itemType = type;
    // Runs last, so a case can override anything set above, the URL included.
    if (change) {
        change(item);
    }
    return item;
}

inline ShowSnapshotItem voiceTrackItem(const QString& title, const std::function<void(ShowSnapshotItem&)>& change = {})
{
    // The flag is set before the caller's change, which may therefore clear it again. References
    // can be captured because segueItem runs the lambda before it returns.
    return segueItem(title, QStringLiteral("imaging"), [&](ShowSnapshotItem& item) {
        item.isVoiceTrack = true;
        if (change) {
            change(item);
        }
    });
}

inline void overlay(ShowSnapshotItem& item)
{
    item.segueToNext.mode = SegueSettings::Mode::overlay;
}

inline SavedSegueRecord segueRecord(const QString& name, QList<ShowSnapshotItem> items, int updatedMinute = 0)
{
    SavedSegueRecord record;
    record.name = name;
    record.createdAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // Minute 5 gives 08:05 UTC, so a larger number means a newer record.
    record.updatedAt = record.createdAt.addSecs(60 * updatedMinute);
    record.items = std::move(items);
    return record;
}

inline QStringList names(const QList<SavedSegueRecord>& records)
{
    QStringList list;
    for (const SavedSegueRecord& record : records) {
        list.append(record.name);
    }
    return list;
}

} // namespace kestovane::test
