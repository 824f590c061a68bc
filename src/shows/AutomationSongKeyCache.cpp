#include "shows/AutomationSongKeyCache.h"

#include "platform/foundation/Cancellation.h"
#include "shows/AutomationLibraryKeys.h"

#include <mutex>

namespace kestovane {
namespace {

// A table often holds the last copy of a long song list: it is let go of on a worker, so the
// main thread never frees tens of thousands of songs at once.
void letGoOnWorker(BackgroundTaskRunner& runner, std::shared_ptr<const void> table)
{
    if (table) {
        runner.start([table = std::move(table)]() mutable {
            table.reset();
            return BackgroundTaskRunner::Continuation();
        });
    }
}

} // namespace

// One table in the making. Whichever thread takes it first makes it; a thread that takes it
// while another makes it waits for that one.
class AutomationSongKeyCache::Making {
public:
    explicit Making(const QList<Song>& songs)
        : m_songs(songs)
    {
    }

    const QList<Song>& songs() const { return m_songs; }
    const Cancellation& cancellation() const { return *m_cancellation; }
    // Main thread only: the table is no longer wanted, and a worker making it stops early.
    void cancel() { m_cancellation->cancel(); }

    // The table (none once cancelled). Any thread.
    std::shared_ptr<const AutomationLibraryKeys> take()
    {
        std::call_once(m_once, [this] { m_keys = AutomationLibraryKeys::made(m_songs, *m_cancellation); });
        return m_keys;
    }

private:
    const QList<Song> m_songs;
    const CancellationPtr m_cancellation = Cancellation::make();
    std::once_flag m_once;
    std::shared_ptr<const AutomationLibraryKeys> m_keys;
};

// What the cache keeps, shared with the hand-overs of the tables in the making so that a table
// done after the cache went away finds nothing to hand itself to.
struct AutomationSongKeyCache::Held {
    std::shared_ptr<const AutomationLibraryKeys> keys;
    std::shared_ptr<Making> making;
};

AutomationSongKeyCache::AutomationSongKeyCache(std::shared_ptr<BackgroundTaskRunner> runner)
    : m_runner(std::move(runner))
    , m_held(std::make_shared<Held>())
{
}

AutomationSongKeyCache::~AutomationSongKeyCache()
{
    dropMaking();
}

void AutomationSongKeyCache::songsChanged(const QList<Song>& songs)
{
    Held& held = *m_held;
    if (held.making && AutomationLibraryKeys::areSameList(held.making->songs(), songs)) {
        return;
    }
    dropMaking();
    if (held.keys && held.keys->describes(songs)) {
        return;
    }
    letGoOnWorker(*m_runner, std::move(held.keys)); // the old keys and their songs go at once
    if (songs.isEmpty()) {
        return;
    }
    auto making = std::make_shared<Making>(songs);
    held.making = making;
    m_runner->start([making, handOverTo = std::weak_ptr<Held>(m_held), runner = m_runner]() -> BackgroundTaskRunner::Continuation {
        if (making->cancellation().isCancelled()) {
            return {};
        }
        making->take();
        if (making->cancellation().isCancelled()) {
            return {};
        }
        return [making, handOverTo, runner]() mutable {
            // Kept only while these are still the library's songs: a newer change dropped them.
            const std::shared_ptr<Held> held = handOverTo.lock();
            if (held && held->making == making) {
                held->keys = making->take();
                held->making.reset();
                return;
            }
            letGoOnWorker(*runner, std::move(making));
        };
    });
}

std::shared_ptr<const AutomationLibraryKeys> AutomationSongKeyCache::keysFor(const QList<Song>& songs)
{
    Held& held = *m_held;
    if (held.keys && held.keys->describes(songs)) {
        return held.keys;
    }
    if (held.making && AutomationLibraryKeys::areSameList(held.making->songs(), songs)) {
        std::shared_ptr<const AutomationLibraryKeys> keys = held.making->take();
        held.making.reset();
        held.keys = std::move(keys);
        return held.keys;
    }
    // A build reads the library's songs: a table being made for others is no longer wanted.
    dropMaking();
    letGoOnWorker(*m_runner, std::move(held.keys));
    held.keys = std::make_shared<const AutomationLibraryKeys>(songs);
    return held.keys;
}

std::shared_ptr<const AutomationLibraryKeys> AutomationSongKeyCache::keptKeys() const
{
    return m_held->keys;
}

bool AutomationSongKeyCache::isMaking() const
{
    return m_held->making != nullptr;
}

void AutomationSongKeyCache::dropMaking()
{
    if (m_held->making) {
        m_held->making->cancel();
        m_held->making.reset();
    }
}

} // namespace kestovane
