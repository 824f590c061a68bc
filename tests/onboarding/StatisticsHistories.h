#pragma once

#include "playout/PlayHistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kestovane::test {

// Plays on one winter day (no daylight-saving change near it), at a local hour.
inline PlayHistoryEntry play(const QString& itemType, const QString& title, std::optional<QString> artist, int hour = 12)
{
    PlayHistoryEntry entry;
    entry.date = QDateTime(QDate(2026, 1, 14), QTime(hour, 0));
    entry.url = QUrl::fromLocalFile("/music/" + title + ".mp3");
    entry.title = title;
    entry.artist = std::move(artist);
    entry.itemType = itemType;
    return entry;
}

inline PlayHistoryEntry song(const QString& title, std::optional<QString> artist, int hour = 12)
{
    return play(QStringLiteral("song"), title, std::move(artist), hour);
}

inline PlayHistoryEntry imaging(const QString& title, int hour = 12)
{
    return play(QStringLiteral("imaging"), title, std::nullopt, hour);
}

// `count` songs titled "Song 0", "Song 1", ... by "Artist 0" to "Artist <artists - 1>" in turn.
inline QList<PlayHistoryEntry> songs(int count, int artists, int hour = 12)
{
    QList<PlayHistoryEntry> history;
    for (int index = 0; index < count; ++index) {
        history.append(song(QStringLiteral("Song %1").arg(index), QStringLiteral("Artist %1").arg(index % artists), hour));
    }
    return history;
}

// `imagingCount` imaging plays, then `songCount` songs (the newest), all by "Artist 0".
inline QList<PlayHistoryEntry> imagingThenSongs(int imagingCount, int songCount)
{
    QList<PlayHistoryEntry> history;
    for (int index = 0; index < imagingCount; ++index) {
        history.append(imaging(QStringLiteral("ID %1").arg(index)));
    }
    history.append(songs(songCount, 1));
    return history;
}

} // namespace kestovane::test
