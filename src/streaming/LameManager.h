#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestovane {

// Finds a working copy of the external MP3 encoder `lame` and tells the settings and the toolbar
// whether MP3 streaming is possible.
//
// Candidates, in order: the file the operator chose (a path bookmark under
// "lameExecutableBookmark"), then the system's program folders of kCandidates; never PATH, a
// folder beside the application or any folder a user can write to, so the program that receives
// the station's audio is the one the operator or the distribution installed. A candidate counts
// once its links are resolved and `--version` exits 0 within 5 s (it is killed after that).
//
// The search starts processes, so it never runs on the main thread: refreshAvailability() runs it
// in the background and publishes the result, which stays cached for everyone (the toolbar, the
// stream encoder) until the next refresh. The shared instance is made at start-up and refreshes
// then.
//
// Main thread, except the static functions documented otherwise.
class LameManager : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kCandidates{QStringLiteral("/usr/bin/lame"), QStringLiteral("/usr/local/bin/lame")};
    static inline const QString kBookmarkKey = QStringLiteral("lameExecutableBookmark");
    static constexpr double kRunCheckSeconds = 5.0;
    static constexpr double kRefreshIntervalSeconds = 15.0;

    static inline const QString kCheckingStatus = QStringLiteral("Checking LAME availability...");
    static inline const QString kFoundStatusPrefix = QStringLiteral("LAME found at ");
    static inline const QString kNotInstalledStatus
        = QStringLiteral("LAME not installed. Install the lame package (sudo apt install lame) to enable MP3 streaming.");
    static inline const QString kInstallCommand = QStringLiteral("sudo apt install lame");
    static inline const QString kDownloadPage = QStringLiteral("https://lame.sourceforge.io/download.php");

    // Where a search looks; by default the chosen file, then kCandidates. Called on the main thread
    // when a refresh starts.
    using CandidateList = std::function<QStringList()>;

    explicit LameManager(CandidateList candidates = {}, QObject* parent = nullptr);
    ~LameManager() override;

    // Made on first use, with a forced refresh; its results are the cache below.
    static LameManager& shared();

    // Any thread, never waits: the encoder the shared instance found last, or none (also while its
    // first search runs).
    static std::optional<QString> cachedExecutable();
    // Any thread: what the stream encoder starts. The cached result when the shared instance has
    // finished a search; otherwise one search of its own (5 s per candidate at most), whose result
    // becomes the cache.
    static std::optional<QString> executableForEncoder();

    // Any thread, waits for the checks: the first candidate that runs, its links resolved.
    static std::optional<QString> locateExecutable(const QStringList& candidates, double runCheckSeconds = kRunCheckSeconds);
    // Any thread, waits: `program --version` exits 0 within the time; the process is killed after it.
    static bool runsVersionCheck(const QString& program, double seconds = kRunCheckSeconds);

    const std::optional<QString>& executableURL() const { return m_executable; }
    bool isLameAvailable() const { return m_executable.has_value(); }
    const QString& statusText() const { return m_statusText; }
    bool isRefreshing() const { return m_refreshing; }
    const std::optional<QDateTime>& lastAvailabilityRefresh() const { return m_lastRefresh; }
    // The found program followed by " --version", or "lame --version".
    QString versionCommand() const;

    // Starts a search unless one runs (without force) or the last ended less than 15 s ago (without
    // force). A forced refresh replaces a running one, whose result is then dropped.
    void refreshAvailability(bool force);

    void copyInstallCommand() const;
    void copyVersionCommand() const;
    void openDownloadPage() const;

signals:
    void changed();

private:
    void finishRefresh(quint64 generation, const std::optional<QString>& executable);
    static QStringList defaultCandidates();

    CandidateList m_candidates;
    bool m_isShared = false;
    std::optional<QString> m_executable;
    QString m_statusText;
    bool m_refreshing = false;
    quint64 m_refreshGeneration = 0;
    std::optional<QDateTime> m_lastRefresh;
};

} // namespace kestovane
