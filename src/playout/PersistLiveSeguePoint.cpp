#include "playout/PersistLiveSeguePoint.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"

#include <algorithm>

namespace kestovane {

namespace {

// The first entry of the list whose file path is exactly `path` (case-sensitive text).
template<class Entries>
auto firstEntryAt(const Entries& entries, const QString& path)
{
    return std::find_if(entries.begin(), entries.end(), [&path](const auto& entry) { return entry.url.path() == path; });
}

} // namespace

void persistLiveSeguePoint(const PlayoutEngine::LiveSeguePointResult& result, MusicLibraryManager& libraryManager,
    ImagingManager& imagingManager)
{
    const QString path = result.sourceURL.path();
    if (result.itemType == PlayoutItem::PlayoutItemType::imaging) {
        const QList<ImagingItem>& items = imagingManager.items();
        if (const auto item = firstEntryAt(items, path); item != items.end()) {
            // A copy: the manager replaces its list while it stores the point.
            const ImagingItem target = *item;
            imagingManager.setSeguePoint(result.cueOutSeconds, target);
        }
        return;
    }
    const QList<Song>& songs = libraryManager.songs();
    if (const auto song = firstEntryAt(songs, path); song != songs.end()) {
        const Song target = *song;
        libraryManager.setSeguePoint(result.cueOutSeconds, target);
    }
}

} // namespace kestovane
