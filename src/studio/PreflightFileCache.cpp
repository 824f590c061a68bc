/*
 * Remembers which files of the log exist, so that a question about a row is answered from memory.
 * A changed list or the timer starts a run on the background runner, and its continuation hands
 * the answers to finishRun. One run is active at a time; requests made meanwhile are folded into a
 * single later run. Verdicts also depend on the clock, because a file left unanswered for too long
 * counts as missing.
 */
#include "studio/PreflightFileCache.h"

#include "platform/foundation/BackgroundTaskRunner.h"
#include "playout/RegularFileExists.h"

#include <QPointer>

#include <algorithm>

namespace kestovane {

namespace {
QString keyOf(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}
} // namespace

PreflightFileCache::PreflightFileCache(Clock& clock, std::shared_ptr<BackgroundTaskRunner> runner, FileTest test, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_runner(std::move(runner))
    , m_test(std::move(test))
{
    // The callback uses this object, so the destructor cancels the timer.
    m_timer = m_clock.every(kRefreshSeconds, [this] { refresh(); }, this);
}

PreflightFileCache::~PreflightFileCache()
{
    m_clock.cancel(m_timer);
}

void PreflightFileCache::setUrls(const QList<QUrl>& urls)
{
    // A repeated list starts no run; a mere change of order does.
    if (urls == m_urls) {
        return;
    }
    m_urls = urls;
    m_keys.clear();
    m_keys.reserve(urls.size());
    for (const QUrl& url : urls) {
        m_keys.append(keyOf(url));
    }
    const double now = m_clock.monotonicSeconds();
    QHash<QString, double> addedAt;
    addedAt.reserve(m_keys.size());
    for (const QString& key : std::as_const(m_keys)) {
        // A key that stays keeps its first time, so editing the list does not renew its grace
        // period; removed keys drop out.
        addedAt.insert(key, m_addedAt.value(key, now));
    }
    m_addedAt = std::move(addedAt);
    refresh();
    // refresh returns early during a run, so the new rows need their states taken here.
    rememberRowStates();
}

PreflightFileCache::FileState PreflightFileCache::stateOf(const QString& key, double now) const
{
    FileState file;
    file.addedAt = m_addedAt.value(key, now);
    const auto known = m_exists.constFind(key);
    if (known != m_exists.constEnd()) {
        file.exists = known.value();
    }
    file.inRun = m_running && m_runPaths.contains(key);
    return file;
}

bool PreflightFileCache::isMissing(const FileState& file, double now) const
{
    // A run that hangs overrides an earlier good answer.
    if (file.inRun && m_running && now - m_runStartedAt >= kUnansweredSeconds) {
        return true;
    }
    if (file.exists) {
        return !*file.exists;
    }
    // A new row counts as present until its grace period ends.
    return now - file.addedAt >= kUnansweredSeconds;
}

bool PreflightFileCache::isMissing(const QUrl& url) const
{
    const double now = m_clock.monotonicSeconds();
    return isMissing(stateOf(keyOf(url), now), now);
}

int PreflightFileCache::missingCount() const
{
    const double now = m_clock.monotonicSeconds();
    // Counts rows, so one missing file in two rows gives 2.
    return int(std::count_if(m_rowStates.begin(), m_rowStates.end(), [&](const FileState& file) { return isMissing(file, now); }));
}

// Called whenever the rows, a run or its answers change; every row of m_urls has its addedAt.
void PreflightFileCache::rememberRowStates()
{
    const double now = m_clock.monotonicSeconds();
    m_rowStates.clear();
    m_rowStates.reserve(std::size_t(m_keys.size()));
    for (const QString& key : std::as_const(m_keys)) {
        m_rowStates.push_back(stateOf(key, now));
    }
}

void PreflightFileCache::refresh()
{
    if (m_running) {
        m_refreshAgain = true;
        return;
    }
    m_running = true;
    m_refreshAgain = false;
    m_runStartedAt = m_clock.monotonicSeconds();
    m_runPaths = QSet<QString>(m_keys.cbegin(), m_keys.cend());
    rememberRowStates();
    QPointer<PreflightFileCache> self(this);
    // The task works on copies and touches no member; urls and keys match by index.
    m_runner->start([self, urls = m_urls, keys = m_keys, test = m_test]() -> BackgroundTaskRunner::Continuation {
        const std::vector<bool> exists = test ? eachFileTested(urls, test) : regularFilesExist(urls);
        QHash<QString, bool> results;
        results.reserve(keys.size());
        for (qsizetype i = 0; i < urls.size(); ++i) {
            results.insert(keys.at(i), exists[std::size_t(i)]);
        }
        return [self, results] {
            if (self) {
                self->finishRun(results);
            }
        };
    });
}

void PreflightFileCache::finishRun(const QHash<QString, bool>& results)
{
    m_running = false;
    for (auto it = results.begin(); it != results.end(); ++it) {
        m_exists.insert(it.key(), it.value());
    }
    // Drops answers for rows removed during the run, so it follows the merge.
    m_exists.removeIf([this](const auto& entry) { return !m_addedAt.contains(entry.key()); });
    if (m_refreshAgain) {
        // This works only because m_running is already false; refresh also renews the row states.
        refresh();
    } else {
        rememberRowStates();
    }
}

} // namespace kestovane
