/*
 * Looks for a runnable `lame` by starting each candidate program, and keeps the answer in two
 * places: the object's own fields for the main thread and a locked cache for other threads. A
 * refresh gathers the candidates on the main thread, runs the checks on a worker and returns to
 * the main thread to publish. Only the shared instance's refreshes feed the cache; an encoder that
 * asks before it is filled runs the same search itself and stores the result.
 */
#include "streaming/LameManager.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace kestovane {

namespace {

// What the shared instance found last, for readers on any thread.
struct EncoderCache {
    std::mutex lock;
    // Tells "searched and found none" from "not searched yet"; `executable` is empty in both
    // cases.
    bool known = false;
    std::optional<QString> executable;
    QStringList candidates = LameManager::kCandidates;
};

EncoderCache& encoderCache()
{
    static EncoderCache cache;
    return cache;
}

// An empty result is stored as known too, so a missing encoder does not make
// executableForEncoder() start processes on each call. Without `candidates` the stored list stays
// as it is.
void storeInCache(const std::optional<QString>& executable, const QStringList* candidates = nullptr)
{
    EncoderCache& cache = encoderCache();
    std::lock_guard guard(cache.lock);
    cache.known = true;
    cache.executable = executable;
    if (candidates) {
        cache.candidates = *candidates;
    }
}

} // namespace

LameManager::LameManager(CandidateList candidates, QObject* parent)
    : QObject(parent)
    , m_candidates(candidates ? std::move(candidates) : CandidateList(&LameManager::defaultCandidates))
{
}

LameManager::~LameManager() = default;

LameManager& LameManager::shared()
{
    static LameManager* instance = [] {
        auto* made = new LameManager;
        // Must be set before the refresh, which reads it to decide whether to publish its
        // candidates to the cache.
        made->m_isShared = true;
        made->refreshAvailability(true);
        return made;
    }();
    return *instance;
}

std::optional<QString> LameManager::cachedExecutable()
{
    EncoderCache& cache = encoderCache();
    std::lock_guard guard(cache.lock);
    return cache.executable;
}

std::optional<QString> LameManager::executableForEncoder()
{
    QStringList candidates;
    {
        EncoderCache& cache = encoderCache();
        std::lock_guard guard(cache.lock);
        if (cache.known) {
            return cache.executable;
        }
        // Copied so that the search runs without the lock; held through the checks, it would make
        // cachedExecutable() wait for them.
        candidates = cache.candidates;
    }
    const std::optional<QString> found = locateExecutable(candidates);
    storeInCache(found);
    return found;
}

// The operator's chosen file first; its bookmark is written back fresh whenever it resolves.
QStringList LameManager::defaultCandidates()
{
    QStringList candidates;
    UserDefaults& defaults = UserDefaults::standard();
    if (const std::optional<QByteArray> data = defaults.dataForKey(kBookmarkKey)) {
        if (const std::optional<QUrl> url = Bookmarks::resolve(*data)) {
            // Written only when the bytes differ, so an unchanged bookmark causes no write to the
            // settings.
            if (const std::optional<QByteArray> fresh = Bookmarks::create(*url); fresh && *fresh != *data) {
                defaults.setData(kBookmarkKey, *fresh);
            }
            candidates << url->toLocalFile();
        }
    }
    return candidates + kCandidates;
}

bool LameManager::runsVersionCheck(const QString& program, double seconds)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--version")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The limit applies to the start and to the finish separately: 5.0 gives 5000 ms for each
    // wait.
    const int milliseconds = int(seconds * 1000.0);
    if (!process.waitForStarted(milliseconds)) {
        return false;
    }
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // Both are needed: the exit code means something only after a normal exit, not after a crash.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<QString> LameManager::locateExecutable(const QStringList& candidates, double runCheckSeconds)
{
    for (const QString& candidate : candidates) {
        // Empty for a path that does not exist, including a dangling link. The resolved path is
        // the one checked, run and returned.
        const QString resolved = QFileInfo(candidate).canonicalFilePath();
        if (resolved.isEmpty()) {
            continue;
        }
        const QFileInfo target(resolved);
        if (target.isFile() && target.isExecutable() && runsVersionCheck(resolved, runCheckSeconds)) {
            return resolved;
        }
    }
    return std::nullopt;
}

QString LameManager::versionCommand() const
{
    return (m_executable ? *m_executable : QStringLiteral("lame")) + QStringLiteral(" --version");
}

void LameManager::refreshAvailability(bool force)
{
    if (!force) {
        if (m_refreshing) {
            return;
        }
        // With 15 s, a refresh 14,999 ms after the last result is skipped and one at 15,000 ms
        // goes ahead.
        if (m_lastRefresh && m_lastRefresh->msecsTo(Clock::shared().now()) < qint64(kRefreshIntervalSeconds * 1000.0)) {
            return;
        }
    }
    // Numbers this search. If a forced refresh raises 1 to 2 while search 1 runs, that search
    // still finishes, but finishRefresh() drops its result. `m_executable` keeps the previous
    // answer meanwhile.
    const quint64 generation = ++m_refreshGeneration;
    m_refreshing = true;
    m_statusText = kCheckingStatus;
    emit changed();
    const QStringList candidates = m_candidates();
    if (m_isShared) {
        std::lock_guard guard(encoderCache().lock);
        // Published before the search ends, so an encoder starting meanwhile also tries the
        // operator's chosen file.
        encoderCache().candidates = candidates;
    }
    QPointer<LameManager> self(this);
    (void)QtConcurrent::run(&workerThreadPool(), [self, generation, candidates] {
        const std::optional<QString> found = locateExecutable(candidates);
        runOnMainThread([self, generation, found] {
            // Tested on the main thread, where the object is used; a manager destroyed during the
            // search simply loses the result.
            if (self) {
                self->finishRefresh(generation, found);
            }
        });
    });
}

void LameManager::finishRefresh(quint64 generation, const std::optional<QString>& executable)
{
    if (generation != m_refreshGeneration) {
        return; // replaced by a forced refresh
    }
    m_refreshing = false;
    m_executable = executable;
    m_statusText = executable ? kFoundStatusPrefix + *executable : kNotInstalledStatus;
    m_lastRefresh = Clock::shared().now();
    if (m_isShared) {
        storeInCache(executable);
    }
    // Emitted last, so that slots see the new state and, for the shared instance, the updated
    // cache.
    emit changed();
}

void LameManager::copyInstallCommand() const
{
    QGuiApplication::clipboard()->setText(kInstallCommand);
}

void LameManager::copyVersionCommand() const
{
    QGuiApplication::clipboard()->setText(versionCommand());
}

void LameManager::openDownloadPage() const
{
    const QUrl url(kDownloadPage);
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}

} // namespace kestovane
