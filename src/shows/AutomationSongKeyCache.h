#pragma once

#include "library/Song.h"

#include <QList>

#include <memory>

namespace kestovane {

class AutomationLibraryKeys;

// The rule keys of the library's songs, kept from one automation build to the next: made at the
// first build after the library changed, taken as they are by every later build over the same
// songs. The keys hold the songs they were made for, so they are never handed out for other ones
// (a song added, removed or retagged makes a new list); forgetUnlessFor() lets go of them, and of
// that copy of the songs, as soon as the library's songs are others. Main thread only.
class AutomationSongKeyCache {
public:
    std::shared_ptr<const AutomationLibraryKeys> keysFor(const QList<Song>& songs);
    void forgetUnlessFor(const QList<Song>& songs);

private:
    std::shared_ptr<const AutomationLibraryKeys> m_keys;
};

} // namespace kestovane
