/*
 * Collects the folders to watch on a worker, then hands them to one QFileSystemWatcher whose
 * signals end in a delayed call of the client's action. Data goes from startFolderWatcher through
 * collectWatchedFolders to applyFolders, and from there each directory change goes through
 * scheduleChange. The generation counter links the steps: a result is applied only if no newer
 * start or stop has come since its walk began. stop() resets all shared state, so applyFolders
 * runs it before it sets up new watches.
 */
#include "app/LibraryFolderWatcher.h"

#include "platform/foundation/BackgroundTaskRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileSystemWatcher>
#include <QPointer>

namespace kestovane {

LibraryFolderWatcher::LibraryFolderWatcher(QObject* parent)
    : QObject(parent)
    , m_runner(BackgroundTaskRunner::threadPool())
{
}

LibraryFolderWatcher::~LibraryFolderWatcher()
{
    // The debounce callback captures this object, so its timer is cancelled before the members go.
    stop();
}

QStringList LibraryFolderWatcher::collectWatchedFolders(const QList<QUrl>& roots)
{
    QSet<QString> seen;
    QStringList folders;
    for (const QUrl& root : roots) {
        const QString rootPath = root.toLocalFile();
        if (!seen.contains(rootPath)) {
            seen.insert(rootPath);
            folders.append(rootPath);
        }
        // Hidden entries are left out unless asked for; QDir::NoSymLinks keeps linked folders
        // out, so a link loop cannot make the walk endless.
        QDirIterator walk(rootPath, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            // Tested before each addition below a root, not for the roots themselves. With two
            // roots and 600 folders under the first, the list takes the first root and 511 folders
            // below it, then the second root as entry 513.
            if (folders.size() >= kFolderLimit) {
                break;
            }
            const QString path = walk.next();
            if (!seen.contains(path)) {
                seen.insert(path);
                folders.append(path);
            }
        }
    }
    return folders;
}

void LibraryFolderWatcher::startFolderWatcher(bool enabled, const QList<QUrl>& musicFolders,
    const QList<QUrl>& imagingFolders, std::function<void()> onChange)
{
    if (!enabled) {
        stop();
        return;
    }
    const quint64 generation = ++m_generation;
    const QList<QUrl> roots = musicFolders + imagingFolders;
    QPointer<LibraryFolderWatcher> self = this;
    m_runner->start([roots, generation, self, onChange = std::move(onChange)]() mutable -> BackgroundTaskRunner::Continuation {
        QStringList folders = collectWatchedFolders(roots);
        return [self, generation, folders = std::move(folders), onChange = std::move(onChange)]() mutable {
            // The pointer is tested first because this object may be destroyed while the worker
            // walks.
            if (self && self->m_generation == generation) {
                self->applyFolders(folders, std::move(onChange));
            }
        };
    });
}

void LibraryFolderWatcher::applyFolders(const QStringList& folders, std::function<void()> onChange)
{
    const QSet<QString> paths(folders.begin(), folders.end());
    // After stop() the set is empty and there is no watcher. Without the pointer test, a
    // configuration with no folders would then pass as already running.
    if (paths == m_watchedPaths && m_watcher) {
        // Same folders: the running watches stay, with the action they were given.
        emit watchesApplied();
        return;
    }
    const quint64 generation = m_generation;
    // Must come before the assignments below, since it clears the paths and the action. It also
    // raises the counter, say from 5 to 6, so this configuration's number 5 is put back
    // afterwards.
    stop();
    m_generation = generation;
    m_watchedPaths = paths;
    m_onChange = std::move(onChange);
    m_watcher = new QFileSystemWatcher(this);
    // A folder that cannot be watched (gone since the walk, no access) is skipped.
    m_watcher->addPaths(folders);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Passes a copy, so the stored action is still there for the next change.
        scheduleChange(m_onChange);
        emit changeNoticed();
    });
    emit watchesApplied();
}

void LibraryFolderWatcher::stop()
{
    ++m_generation;
    Clock::shared().cancel(m_debounceTask);
    m_debounceTask = kNoTimer;
    delete m_watcher;
    m_watcher = nullptr;
    m_watchedPaths.clear();
    m_onChange = nullptr;
}

void LibraryFolderWatcher::scheduleChange(std::function<void()> onChange)
{
    // Each change restarts the full wait: changes at 0, 2 and 4 seconds give one call, at 7
    // seconds.
    Clock::shared().cancel(m_debounceTask);
    m_debounceTask = Clock::shared().after(kDebounceSeconds, [this, onChange = std::move(onChange)] {
        // Cleared before the action runs, so an action that schedules another change keeps the new
        // timer's id.
        m_debounceTask = kNoTimer;
        if (onChange) {
            onChange();
        }
    }, this);
}

QStringList LibraryFolderWatcher::activeWatches() const
{
    return m_watcher ? m_watcher->directories() : QStringList();
}

} // namespace kestovane
