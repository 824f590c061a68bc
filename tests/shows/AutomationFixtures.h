#pragma once

#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "shows/AutomationBuildInputs.h"
#include "shows/AutomationClockSlot.h"
#include "shows/PlayoutAutomationSettings.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Generated song and imaging records for the automation tests: no audio files, only the fields a
// build reads.
namespace kestovane::test {

inline Song songOf(const QString& title, const QString& artist, std::optional<QString> duration = QString("3:30"))
{
    Song song;
    song.url = QUrl::fromLocalFile("/music/" + artist + " - " + title + ".mp3");
    song.title = title;
    song.artist = artist;
    song.duration = std::move(duration);
    return song;
}

// Songs "Song 0", "Song 1" … by "Artist 0", "Artist 1" …, each title and artist once.
inline QList<Song> distinctSongs(int count, const QString& duration = "3:30")
{
    QList<Song> songs;
    for (int i = 0; i < count; ++i) {
        songs.append(songOf(QString("Song %1").arg(i), QString("Artist %1").arg(i), duration));
    }
    return songs;
}

inline ImagingItem cartOf(const QString& title, std::optional<QString> duration = QString("0:10"),
    std::optional<QString> category = std::nullopt)
{
    ImagingItem cart;
    cart.url = QUrl::fromLocalFile("/imaging/" + title + ".wav");
    cart.title = title;
    cart.duration = std::move(duration);
    cart.type = ImagingType::sweeper;
    cart.customCategory = std::move(category);
    return cart;
}

// The carts filed under a category: here simply those whose own category equals it.
inline AutomationBuildInputs inputsOf(QList<Song> songs, QList<ImagingItem> carts = {})
{
    AutomationBuildInputs inputs;
    inputs.songs = std::move(songs);
    inputs.imagingItems = std::move(carts);
    inputs.imagingItemsInCategory = [items = inputs.imagingItems](const QString& category) {
        QList<ImagingItem> filed;
        for (const ImagingItem& item : items) {
            if (item.customCategory == category) {
                filed.append(item);
            }
        }
        return filed;
    };
    inputs.now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return inputs;
}

// Rules that block nothing unless a case asks for them.
inline PlayoutAutomationSettings openRules(QList<AutomationClockSlot> clock, int targetMinutes = 60)
{
    PlayoutAutomationSettings settings;
    settings.clockSlots = std::move(clock);
    settings.targetMinutes = targetMinutes;
    settings.artistSeparationMinutes = 0;
    settings.titleSeparationMinutes = 0;
    settings.maxArtistPerHour = 1000;
    return settings;
}

inline PlayoutItem queuedItemOf(const Song& song, PlayoutItem::PlayoutStatus status = PlayoutItem::PlayoutStatus::queued)
{
    PlayoutItem item(song);
    item.status = status;
    return item;
}

} // namespace kestovane::test
