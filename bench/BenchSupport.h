#pragma once

#include "platform/foundation/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Shared by the benchmarks that measure against a reference in the same run.
namespace kestovane::bench {

// A program-like stereo signal for `seconds` at 44.1 kHz, as an ffmpeg lavfi source: two moving
// tones and a little noise per side, so every band has content. `baseHz` shifts both tones.
QString programSignal(int seconds, int baseHz = 220);

// Writes `lavfiSource` with the ffmpeg program and the given codec arguments; says so on stderr
// and returns false when ffmpeg fails.
bool writeWithFfmpeg(const QString& lavfiSource, const QStringList& codecArguments, const QString& path);

// The reference: every audio frame of the file decoded by a plain libavcodec loop, nothing else.
std::int64_t decodeWithLibavcodec(const QString& path);

// `size` bytes of noise from a seed: different seeds share nothing and nothing compresses away.
QByteArray noiseBytes(qsizetype size, int seed);

double secondsOf(const std::function<void()>& work);
// The processor time of the whole process (every thread) so far, in seconds.
double processorSeconds();
// How long a plain walk of every file under `root` takes, the reference of the library's scans.
double walkSeconds(const QString& root);

// XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary folder of their own for as long as it lives,
// so that what the application stores goes there; the previous values come back after it.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString filePath(const QString& name) const;

private:
    struct Folder;
    std::unique_ptr<Folder> m_folder;
    QByteArray m_dataHome;
    QByteArray m_configHome;
};

// The bytes this process has handed to storage so far (/proc/self/io "write_bytes"), every thread.
std::int64_t bytesWrittenToStorage();

// The process's peak resident memory is set back to what it holds now (Linux: clear_refs), so
// that residentPeakBytes() afterwards tells the peak of the work in between.
void resetResidentPeak();
std::int64_t residentBytes();
std::int64_t residentPeakBytes();
// The bytes the heap has handed out and not had back, over every thread's arena (0 where the C
// library does not tell).
std::int64_t heapBytesInUse();

// The widget application the benchmarks share, made offscreen on first use; also for benchmarks
// whose work comes back to the main thread through events.
void ensureOffscreenApplication();
// Destroys it while everything it uses still exists: main calls it after the last benchmark.
void destroyOffscreenApplication();
// Lets what earlier benchmarks of the process left going end now (jobs on the worker pools,
// objects deleted later, freed memory not yet given back), so that a benchmark of the application
// at rest counts only its own work.
void finishEarlierBenchmarksWork();

// Runs the main thread's event loop until `finished` (asked whenever the loop is about to wait),
// waiting for events while there is nothing to do as the application's loop does: a loop that
// polls without waiting would take a core from the work it waits for. `longestStep` (when given)
// is raised to the longest turn, in seconds: everything the thread does between coming back from
// one wait for events and going into the next; `longestStepProcessor` (with it) to the most
// processor time the thread spent in one turn.
void runUntil(const std::function<bool()>& finished, double* longestStep = nullptr, double* longestStepProcessor = nullptr);

// runUntil() for at most `seconds` of the steady clock; whether `finished` came true.
bool runUntilWithin(const std::function<bool()>& finished, double seconds);

// The middle value; the list must not be empty.
double median(std::vector<double> values);

// A clock whose time moves only when the benchmark says so and whose timers never fire, so the
// engine's own 0.1 s tick stays out of the measurement.
class SteppedClock final : public Clock {
public:
    QDateTime now() const override { return m_start.addMSecs(qint64(m_seconds * 1000)); }
    double monotonicSeconds() const override { return m_seconds; }
    TimerId after(double, std::function<void()>, const QObject*) override { return ++m_lastTimer; }
    TimerId every(double, std::function<void()>, const QObject*) override { return ++m_lastTimer; }
    void cancel(TimerId) override {}

    void step(double seconds) { m_seconds += seconds; }

private:
    QDateTime m_start = QDateTime(QDate(2026, 1, 1), QTime(6, 0), Qt::UTC);
    double m_seconds = 0;
    TimerId m_lastTimer = 0;
};

} // namespace kestovane::bench
