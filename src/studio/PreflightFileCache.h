#pragma once

#include "platform/foundation/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

namespace kestovane {

class BackgroundTaskRunner;

// Whether the log's files exist, tested on a worker so that a hung network mount never freezes
// the window. Results are kept by path and refreshed when the rows change and every
// kRefreshSeconds; a test still unanswered after kUnansweredSeconds counts as missing, and so does
// a file whose first test has not answered within that time. One test run at a time: a hung run
// is not piled upon. Main thread only.
class PreflightFileCache final : public QObject {
    Q_OBJECT
public:
    static constexpr double kRefreshSeconds = 5.0;
    static constexpr double kUnansweredSeconds = 2.0;
    using FileTest = std::function<bool(const QUrl&)>;

    PreflightFileCache(Clock& clock, std::shared_ptr<BackgroundTaskRunner> runner, FileTest test = {}, QObject* parent = nullptr);
    ~PreflightFileCache() override;

    // The files of the log rows; a changed set is tested at once.
    void setUrls(const QList<QUrl>& urls);
    bool isMissing(const QUrl& url) const;
    void refresh();

private:
    void finishRun(const QHash<QString, bool>& results);

    Clock& m_clock;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    FileTest m_test;
    TimerId m_timer = kNoTimer;
    QList<QUrl> m_urls;
    QHash<QString, bool> m_exists;
    QHash<QString, double> m_addedAt;
    bool m_running = false;
    bool m_refreshAgain = false;
    double m_runStartedAt = 0.0;
    QSet<QString> m_runPaths;
};

} // namespace kestovane
