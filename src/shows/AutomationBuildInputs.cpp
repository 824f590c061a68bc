/*
 * Gathers what a build reads from the engine, the libraries and the key cache, so that it works on
 * one fixed picture of them. After from(), the category query alone still reaches a live object,
 * the imaging manager; answerImagingCategoriesNow() turns it into a table of answers.
 */
#include "shows/AutomationBuildInputs.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/Clock.h"
#include "playout/PlayoutEngine.h"
#include "shows/AutomationSongKeyCache.h"
#include "shows/PlayoutAutomationSettings.h"

#include <algorithm>

namespace kestovane {

// Separations of 90 and 45 minutes give 90, so the longer rule sees its full span; 30 and 20 give
// 60.
int AutomationBuildInputs::historyWindowMinutes(const PlayoutAutomationSettings& settings)
{
    return std::max({60, settings.artistSeparationMinutes, settings.titleSeparationMinutes});
}

void AutomationBuildInputs::answerImagingCategoriesNow(const QList<AutomationClockSlot>& clockSlots)
{
    if (!imagingItemsInCategory) {
        return;
    }
    QHash<QString, QList<ImagingItem>> answers;
    for (const AutomationClockSlot& slot : clockSlots) {
        // A category is asked for once, however many slots name it.
        if (slot.kind == AutomationSlotKind::imaging && !answers.contains(slot.category)) {
            answers.insert(slot.category, imagingItemsInCategory(slot.category));
        }
    }
    // The lambda holds the answers by value. A category that none of the slots named now gives an
    // empty list, so the slots passed in must be those the build will use.
    imagingItemsInCategory = [answers](const QString& category) { return answers.value(category); };
}

AutomationBuildInputs AutomationBuildInputs::from(const PlayoutAutomationSettings& settings,
    const PlayoutEngine& engine, const MusicLibraryManager& library, const ImagingManager& imaging,
    AutomationSongKeyCache& keys)
{
    AutomationBuildInputs inputs;
    inputs.songs = library.songs();
    // Made from the list stored above, so that keys and songs match.
    inputs.songKeys = keys.keysFor(inputs.songs);
    for (auto entry = library.metadataCache().cbegin(); entry != library.metadataCache().cend(); ++entry) {
        if (entry->seguePointSeconds) {
            inputs.songSeguePoints.insert(entry.key(), *entry->seguePointSeconds);
        }
    }
    inputs.imagingItems = imaging.items();
    inputs.imagingItemsInCategory = [&imaging](const QString& category) { return imaging.itemsInCustomCategory(category); };
    for (const ImagingItem& item : imaging.items()) {
        if (const auto point = imaging.seguePointSeconds(item)) {
            inputs.imagingSeguePoints.insert(item.url.path(), *point);
        }
    }
    inputs.logItems = engine.items();
    inputs.ruleHistory = engine.persistence().automationRuleHistory(historyWindowMinutes(settings));
    inputs.now = Clock::shared().now();
    return inputs;
}

} // namespace kestovane
