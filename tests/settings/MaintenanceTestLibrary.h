#pragma once

#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "TestHome.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisComputation.h"
#include "analysis/AudioAnalysisRequests.h"
#include "analysis/SilenceScanner.h"
#include "library/Song.h"
#include "maintenance/AutoSegueScanTarget.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace kestovane::test {

inline QStringList titlesOf(const QList<AutoSegueScanTarget>& targets)
{
    QStringList titles;
    for (const AutoSegueScanTarget& target : targets) {
        titles.append(target.title);
    }
    return titles;
}

// Real silence scans that count how many run at once and in all, and that wait at a gate while
// the test holds it closed: a closed gate lets through only the scans it was told to.
class CountingScans {
public:
    AudioAnalysisRequests::Computations computations()
    {
        return {&computeAudioAnalysis, [this](const QUrl& url) {
                    ++m_begun;
                    const int running = ++m_running;
                    int peak = m_peak.load();
                    while (running > peak && !m_peak.compare_exchange_weak(peak, running)) {
                    }
                    waitAtGate();
                    std::optional<SilenceScanResult> scan = computeSilenceScan(url);
                    --m_running;
                    return scan;
                }};
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void letThrough(int count)
    {
        std::lock_guard lock(m_mutex);
        m_permits += count;
        m_changed.notify_all();
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    int begun() const { return m_begun.load(); }
    int mostAtOnce() const { return m_peak.load(); }

private:
    void waitAtGate()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open || m_permits > 0; });
        if (!m_open) {
            --m_permits;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_permits = 0;
    std::atomic<int> m_begun{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_peak{0};
};

// A fresh home with its own analysis requests (counted scans) installed as the shared ones, and
// audio files made in it: a 0.5 s tone between 0.5 s of silence on each side.
class MaintenanceTest : public KestovaneTest {
protected:
    MaintenanceTest() : requests(home.file("AudioAnalysisCache-v3.json"), scans.computations())
    {
        AudioAnalysisRequests::setShared(&requests);
    }
    ~MaintenanceTest() override
    {
        scans.open();
        analysisThreadPool().waitForDone();
        AudioAnalysisRequests::setShared(nullptr);
    }

    // `count` audio files (copies of one written by ffmpeg), as songs titled by number.
    QList<Song> toneSongs(int count, const QString& prefix = QStringLiteral("song"))
    {
        const QString first = home.file(prefix + "-0.wav");
        if (!QFile::exists(first)) {
            writeAudioFile(first, AudioFileFormat::wav16,
                TestSignal{{QStringLiteral("if(between(t,0.5,1.0),0.5*sin(2*PI*440*t),0)")}, 1.5, 8000});
        }
        QList<Song> songs;
        for (int i = 0; i < count; ++i) {
            const QString path = home.file(QStringLiteral("%1-%2.wav").arg(prefix).arg(i));
            if (i > 0) {
                QFile::copy(first, path);
            }
            songs.append(songNamed(QStringLiteral("%1 %2").arg(prefix).arg(i), path));
        }
        return songs;
    }

    static Song songNamed(const QString& title, const QString& path)
    {
        Song song;
        song.url = QUrl::fromLocalFile(path);
        song.title = title;
        return song;
    }

    // A file this process cannot read: a file without read permission, or for a process that
    // reads every file (root), a kernel setting that may only be written.
    QString unreadableFile() const
    {
        const QString path = home.file("locked.wav");
        QFile::copy(home.file("song-0.wav"), path);
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (::access(QFile::encodeName(path).constData(), R_OK) != 0) {
            return path;
        }
        return QStringLiteral("/proc/sys/vm/compact_memory");
    }

    // Scan requests waiting for or being decoded, over the files of the songs.
    int scansInFlight(const QList<Song>& songs)
    {
        return int(std::count_if(songs.cbegin(), songs.cend(), [this](const Song& song) {
            return requests.memoryCache().scanTask(analysisCacheKey(song.url)) != nullptr;
        }));
    }

    CountingScans scans;
    AudioAnalysisRequests requests;
};

} // namespace kestovane::test
