#pragma once

#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutItem.h"
#include "shows/AutomationClockSlot.h"
#include "shows/SlotCategoryPools.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace kestovane {

class AutomationLibraryKeys;
class AutomationSongKeyCache;
class ImagingManager;
class MusicLibraryManager;
class PlayoutEngine;
struct PlayoutAutomationSettings;

// Everything one automation build reads, taken at one moment: the libraries, the log and the
// recent plays. The application fills it from the managers and the engine (from()); tests and
// benchmarks fill it directly. A build changes none of it.
struct AutomationBuildInputs {
    // The music library's songs, in library order.
    QList<Song> songs;
    // The rule keys of those songs, made once per library change and shared by the builds over
    // it. A build makes its own when this is missing or describes other songs.
    std::shared_ptr<const AutomationLibraryKeys> songKeys;
    // The segue points of the music library's metadata cache, by the path of the song's URL.
    QHash<QString, double> songSeguePoints;
    // The imaging library's items, in library order, and the items it files under a category
    // name (ImagingManager::itemsInCustomCategory); no query means no item has a category.
    QList<ImagingItem> imagingItems;
    ImagingCategoryQuery imagingItemsInCategory;
    // The imaging library's segue points, by the path of the item's URL.
    QHash<QString, double> imagingSeguePoints;
    // The log as the engine holds it; the build reads the items not yet played.
    QList<PlayoutItem> logItems;
    // The recent song plays of the history window (historyWindowMinutes), in history order.
    QList<AutomationRuleHistoryEntry> ruleHistory;
    QDateTime now;

    // Replaces the category query by its answers, asked now, for the imaging categories these
    // clock positions name: the build can then run on a worker, away from the imaging manager.
    void answerImagingCategoriesNow(const QList<AutomationClockSlot>& clockSlots);

    // The history window: max(60, artist separation, title separation) minutes.
    static int historyWindowMinutes(const PlayoutAutomationSettings& settings);

    // A copy of what the managers and the engine hold now, with the history of the settings'
    // window and now from the shared clock, and the songs' keys from the cache (waited for when
    // they are still being made, made there when nothing makes them). Main thread only. The
    // category query asks the imaging manager, which must outlive the build unless
    // answerImagingCategoriesNow has answered it.
    static AutomationBuildInputs from(const PlayoutAutomationSettings& settings, const PlayoutEngine& engine,
        const MusicLibraryManager& library, const ImagingManager& imaging, AutomationSongKeyCache& keys);
};

} // namespace kestovane
