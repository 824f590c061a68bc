#include "studio/PreflightFileCache.h"

#include "platform/foundation/BackgroundTaskRunner.h"
#include "playout/RegularFileExists.h"

#include <QPointer>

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
    , m_test(test ? std::move(test) : FileTest(regularFileExists))
{
    m_timer = m_clock.every(kRefreshSeconds, [this] { refresh(); }, this);
}

PreflightFileCache::~PreflightFileCache()
{
    m_clock.cancel(m_timer);
}

void PreflightFileCache::setUrls(const QList<QUrl>& urls)
{
    if (urls == m_urls) {
        return;
    }
    m_urls = urls;
    const double now = m_clock.monotonicSeconds();
    QHash<QString, double> addedAt;
    for (const QUrl& url : urls) {
        const QString key = keyOf(url);
        addedAt.insert(key, m_addedAt.value(key, now));
    }
    m_addedAt = std::move(addedAt);
    refresh();
}

bool PreflightFileCache::isMissing(const QUrl& url) const
{
    const QString key = keyOf(url);
    const double now = m_clock.monotonicSeconds();
    if (m_running && m_runPaths.contains(key) && now - m_runStartedAt >= kUnansweredSeconds) {
        return true;
    }
    const auto known = m_exists.constFind(key);
    if (known != m_exists.constEnd()) {
        return !known.value();
    }
    return now - m_addedAt.value(key, now) >= kUnansweredSeconds;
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
    m_runPaths.clear();
    for (const QUrl& url : m_urls) {
        m_runPaths.insert(keyOf(url));
    }
    QPointer<PreflightFileCache> self(this);
    m_runner->start([self, urls = m_urls, test = m_test]() -> BackgroundTaskRunner::Continuation {
        QHash<QString, bool> results;
        for (const QUrl& url : urls) {
            results.insert(keyOf(url), test(url));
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
    m_exists.removeIf([this](const auto& entry) { return !m_addedAt.contains(entry.key()); });
    if (m_refreshAgain) {
        refresh();
    }
}

} // namespace kestovane
