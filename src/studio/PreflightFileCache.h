#pragma once

#include "platform/foundation/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    // Without a test of its own the cache asks regularFilesExist for the whole list at once.
    PreflightFileCache(Clock& clock, std::shared_ptr<BackgroundTaskRunner> runner, FileTest test = {}, QObject* parent = nullptr);
    ~PreflightFileCache() override;

    // The files of the log rows; a changed set is tested at once.
    void setUrls(const QList<QUrl>& urls);
    bool isMissing(const QUrl& url) const;
    // How many of the rows given to setUrls have a missing file now: the same answer as asking
    // isMissing for each, from what the cache already knows of each row.
    int missingCount() const;
    void refresh();

private:
    // What the cache knows of one file, kept per row so that counting needs no path lookups.
    struct FileState {
        double addedAt = 0.0;
        std::optional<bool> exists;
        bool inRun = false;
    };
    FileState stateOf(const QString& key, double now) const;
    bool isMissing(const FileState& file, double now) const;
    void rememberRowStates();
    void finishRun(const QHash<QString, bool>& results);

    Clock& m_clock;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    FileTest m_test;
    TimerId m_timer = kNoTimer;
    QList<QUrl> m_urls;
    QStringList m_keys; // each row's path, worked out once per change of the rows
    QHash<QString, bool> m_exists;
    QHash<QString, double> m_addedAt;
    bool m_running = false;
    bool m_refreshAgain = false;
    double m_runStartedAt = 0.0;
    QSet<QString> m_runPaths;
    std::vector<FileState> m_rowStates; // one per row of m_urls
};

} // namespace kestovane
