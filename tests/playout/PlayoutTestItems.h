#pragma once

#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"

#include <QList>
#include <QStringList>

namespace kestovane::test {

inline PlayoutItem songRow(const QString& title, const QString& artist = QString(),
    PlayoutItem::PlayoutStatus status = PlayoutItem::PlayoutStatus::queued)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile("/music/" + title + ".mp3");
    item.title = title;
    if (!artist.isNull()) {
        item.artist = artist;
    }
    item.status = status;
    item.publishMetadata = true;
    return item;
}

inline PlayoutItem imagingRow(const QString& title,
    PlayoutItem::PlayoutStatus status = PlayoutItem::PlayoutStatus::queued)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile("/imaging/" + title + ".mp3");
    item.title = title;
    item.itemType = PlayoutItem::PlayoutItemType::imaging;
    item.status = status;
    return item;
}

// A scan of a file of `duration` seconds whose audio runs from 0.2 s to `audioEnd`.
inline SilenceScanResult scanEndingAt(double duration, double audioEnd, double confidence = 0.96)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = 0.2;
    scan.audioEndSeconds = audioEnd;
    scan.duration = duration;
    scan.confidence = confidence;
    return scan;
}

// Songs titled "0", "1", ... so a test can read the order of a log back as titles.
inline QList<PlayoutItem> numberedSongs(int count)
{
    QList<PlayoutItem> items;
    for (int i = 0; i < count; ++i) {
        items.append(songRow(QString::number(i)));
    }
    return items;
}

inline QStringList titlesOf(const QList<PlayoutItem>& items)
{
    QStringList titles;
    for (const PlayoutItem& item : items) {
        titles.append(item.title);
    }
    return titles;
}

// Records every log the engine writes, with the clock time of the write.
struct LogSaves {
    QList<double> times;
    QList<QList<PlayoutItem>> logs;

    void attach(PlayoutEngine& engine, const Clock& clock)
    {
        engine.persistence().setLogWriter([this, &clock](const QList<PlayoutItem>& items) {
            times.append(clock.monotonicSeconds());
            logs.append(items);
        });
    }
    void clear()
    {
        times.clear();
        logs.clear();
    }
};

} // namespace kestovane::test
