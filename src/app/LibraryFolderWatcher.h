#pragma once

#include "platform/foundation/Clock.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace kestovane {

class BackgroundTaskRunner;

// Watches the music and imaging folders, and the folders below them, for new, removed, renamed
// and changed entries, and calls its action once changes have settled: kDebounceSeconds after the
// last one. One inotify watch per folder, all held by one QFileSystemWatcher.
//
// The folders are collected on a worker (a newer configuration wins over one still collecting);
// a configuration with the same folders keeps the running watches. Folders made after the
// collection are watched from the next configuration on; files added to a watched folder are
// noticed at once.
//
// Main thread only.
class LibraryFolderWatcher final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDebounceSeconds = 3.0;
    // Walking stops once the list holds this many folders; the roots are always in it.
    static constexpr int kFolderLimit = 512;

    explicit LibraryFolderWatcher(QObject* parent = nullptr);
    ~LibraryFolderWatcher() override;

    // The roots, then the visible folders below each root (links not followed) until the list
    // holds kFolderLimit folders; each path once, in walk order. Any thread.
    static QStringList collectWatchedFolders(const QList<QUrl>& roots);

    // Disabled: stop(). Enabled: watches the folders of both lists; `onChange` runs on the main
    // thread after a burst of changes.
    void startFolderWatcher(bool enabled, const QList<QUrl>& musicFolders, const QList<QUrl>& imagingFolders,
        std::function<void()> onChange);
    // Ends every watch and a pending call; forgets the folders.
    void stop();
    // The debounce: (re)starts the wait, at whose end `onChange` runs.
    void scheduleChange(std::function<void()> onChange);

    // The folders of the configuration in force, watched or not (a folder that could not be
    // watched stays here, so it is not tried again until the folders change).
    const QSet<QString>& watchedPaths() const { return m_watchedPaths; }
    // The folders the kernel really watches.
    QStringList activeWatches() const;
    bool hasPendingChange() const { return m_debounceTask != kNoTimer; }

    // Collections run through it; the shared thread pool by default.
    void setTaskRunner(std::shared_ptr<BackgroundTaskRunner> runner) { m_runner = std::move(runner); }

signals:
    // A configuration's folders are in place (watched or skipped).
    void watchesApplied();
    // The kernel reported a change in a watched folder (the wait starts again).
    void changeNoticed();

private:
    void applyFolders(const QStringList& folders, std::function<void()> onChange);

    std::shared_ptr<BackgroundTaskRunner> m_runner;
    QFileSystemWatcher* m_watcher = nullptr;
    QSet<QString> m_watchedPaths;
    std::function<void()> m_onChange;
    TimerId m_debounceTask = kNoTimer;
    // Rises with every configuration and every stop: a collection of an older one is dropped.
    quint64 m_generation = 0;
};

} // namespace kestovane
