#pragma once

#include "library/Song.h"
#include "platform/foundation/BackgroundTaskRunner.h"

#include <QList>

#include <memory>

namespace kestovane {

class AutomationLibraryKeys;

// The rule keys of the library's songs, kept from one automation build to the next. When the
// library's songs change (songsChanged()) their keys are made in the background and kept once
// made, unless the songs have changed again by then; the keys of the songs before are let go of
// at once. The keys hold the songs they were made for, so they are never handed out for other
// ones (a song added, removed or retagged makes a new list).
//
// A build that asks for keys while those of its songs are still being made waits for them, which
// takes no longer than making them itself would; when no worker has started on them yet it makes
// them itself. Main thread only.
class AutomationSongKeyCache {
public:
    // Tables are made through `runner`: the worker pool in the application, a held runner in tests.
    explicit AutomationSongKeyCache(std::shared_ptr<BackgroundTaskRunner> runner = BackgroundTaskRunner::threadPool());
    ~AutomationSongKeyCache();
    AutomationSongKeyCache(const AutomationSongKeyCache&) = delete;
    AutomationSongKeyCache& operator=(const AutomationSongKeyCache&) = delete;

    // The library's songs are now these.
    void songsChanged(const QList<Song>& songs);
    // The keys of exactly these songs: those kept, those being made (waited for), else made here.
    std::shared_ptr<const AutomationLibraryKeys> keysFor(const QList<Song>& songs);

    // What is kept now, nothing made or waited for.
    std::shared_ptr<const AutomationLibraryKeys> keptKeys() const;
    bool isMaking() const;

private:
    class Making;
    struct Held;

    void dropMaking();

    std::shared_ptr<BackgroundTaskRunner> m_runner;
    std::shared_ptr<Held> m_held;
};

} // namespace kestovane
