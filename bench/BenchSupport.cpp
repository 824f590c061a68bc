/*
 * Gives the benchmarks their common tools: generated audio and noise, a plain libavcodec decode to
 * compare with, clocks, readings of the process's memory and writes, and a main-thread event loop
 * that can be timed. The readings come from the kernel's /proc files or the C library and fall
 * back to 0 where those are absent. Some state is process-wide: the one QApplication, the XDG
 * variables and GLib's poll function. Code that runs the event loop needs
 * ensureOffscreenApplication first, because runUntil hooks the dispatcher that the application
 * brings.
 */
#include "BenchSupport.h"

#include "library/LibraryWorkers.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QCoreApplication>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>

#include <ctime>

namespace kestovane::bench {

QString programSignal(int seconds, int baseHz)
{
    return QStringLiteral("aevalsrc=exprs='0.3*sin(2*PI*(%1+30*sin(t))*t)+0.1*sin(2*PI*3100*t)+0.05*(random(0)-0.5)"
                          "|0.3*sin(2*PI*(%2+20*sin(0.7*t))*t)+0.1*sin(2*PI*5200*t)+0.05*(random(1)-0.5)':s=44100:d=%3")
        .arg(baseHz)
        .arg(baseHz + 110)
        .arg(seconds);
}

// Returns false when ffmpeg is not found, fails or takes over five minutes. The codec arguments
// must stand between the input and the output path, because ffmpeg applies them to the file that
// follows.
bool writeWithFfmpeg(const QString& lavfiSource, const QStringList& codecArguments, const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", lavfiSource}
            + codecArguments + QStringList{path});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not write the benchmark file %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Returns the decoded frames, counted per channel, or -1 when the file does not open or holds no
// audio stream.
std::int64_t decodeWithLibavcodec(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) {
        return -1;
    }
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        avformat_close_input(&format);
        return -1;
    }
    const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    // Gives the decoder the unit of the packet timestamps, which it needs to correct them when it
    // trims samples.
    codec->pkt_timebase = format->streams[stream]->time_base;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t frames = 0;
    const auto receiveAll = [&] {
        // One packet may yield no frame or several, so frames are taken until the decoder asks for
        // more input or has ended.
        while (avcodec_receive_frame(codec, frame) >= 0) {
            frames += frame->nb_samples;
            benchmark::DoNotOptimize(frame->extended_data[0][0]);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(codec, packet);
            receiveAll();
        }
        av_packet_unref(packet);
    }
    // A null packet starts draining; without it the frames the decoder still holds back would be
    // missing from the count.
    avcodec_send_packet(codec, nullptr);
    receiveAll();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User plus system time of all the process's threads, so over an interval with busy workers it can
// grow faster than the wall clock.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A running total since the process started; the cost of one step is the difference of two
// readings.
std::int64_t bytesWrittenToStorage()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        // Matching at the start of the line keeps out "cancelled_write_bytes:"; the 12 skipped
        // below is the length of the label.
        if (line.startsWith("write_bytes:")) {
            return line.mid(12).trimmed().toLongLong();
        }
    }
    return 0;
}

// Lists the files below root without opening them, a floor for the time of a scan of the same
// tree.
double walkSeconds(const QString& root)
{
    return secondsOf([&] {
        qsizetype count = 0;
        QDirIterator entries(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            entries.next();
            ++count;
        }
        benchmark::DoNotOptimize(count);
    });
}

struct TemporaryHome::Folder {
    QTemporaryDir dir;
};

// Saves the old values in the initializers, before the body points both variables into the new
// folder. Nested homes must end in reverse order, or an outer one's values are overwritten.
TemporaryHome::TemporaryHome()
    : m_folder(std::make_unique<Folder>())
    , m_dataHome(qgetenv("XDG_DATA_HOME"))
    , m_configHome(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_DATA_HOME", filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", filePath(QStringLiteral("config")).toUtf8());
}

TemporaryHome::~TemporaryHome()
{
    // The variables are put back before the members go, so they no longer name the folder when it
    // is deleted.
    qputenv("XDG_DATA_HOME", m_dataHome);
    qputenv("XDG_CONFIG_HOME", m_configHome);
}

QString TemporaryHome::filePath(const QString& name) const
{
    return m_folder->dir.filePath(name);
}

namespace {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes.
std::int64_t statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // The kernel reports these in kB: "VmRSS: 2048 kB" leaves "2048", which becomes
            // 2,097,152 bytes.
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

void resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        // Writing 5 sets the kernel's peak back to the current resident size. The buffered write
        // goes out when the file closes at the end of the scope; if it cannot be opened, the
        // earlier peak stands.
        clear.write("5");
    }
}

std::int64_t residentBytes()
{
    return statusBytes("VmRSS:");
}

std::int64_t residentPeakBytes()
{
    return statusBytes("VmHWM:");
}

std::int64_t heapBytesInUse()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps directly are counted apart from its arenas, so both are added.
    return std::int64_t(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

QByteArray noiseBytes(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator: the same seed gives the same bytes. Its state must not be zero, as
    // zero only yields zero again.
    quint32 state = 2463534242u + quint32(seed);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

// Needs at least one value. Takes its own copy to sort; for an even count it returns the upper of
// the two middle values, index 3 of six.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

namespace {

std::unique_ptr<QApplication>& sharedApplication()
{
    static std::unique_ptr<QApplication> application;
    return application;
}

} // namespace

void ensureOffscreenApplication()
{
    // QApplication keeps references to argc and argv, so these must live as long as it does.
    static int argc = 1;
    static char name[] = "kestovane_bench";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        fixHeapThresholds(); // as the application does
        // Must be set before the constructor, which picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        sharedApplication() = std::make_unique<QApplication>(argc, argv);
    }
}

void destroyOffscreenApplication()
{
    sharedApplication().reset();
}

void finishEarlierBenchmarksWork()
{
    // Bounded: a pool that holds a job that never ends must not hang the run.
    constexpr int kLongestWaitMs = 30000;
    // Workers finish first, as they may still post events to the main thread; the three waits
    // together last at most 90 s.
    workerThreadPool().waitForDone(kLongestWaitMs);
    LibraryWorkers::pool().waitForDone(kLongestWaitMs);
    QThreadPool::globalInstance()->waitForDone(kLongestWaitMs);
    // Deferred deletions are asked for by name, because processEvents does not carry them out by
    // itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Last, so that memory freed by the steps above is given back too.
    returnFreedMemoryToSystem();
}

namespace {

// Times the turns of the main thread's GLib event loop (Qt's on Linux): a turn is everything the
// thread does between coming back from one wait for events and going into the next, so the
// longest turn is the longest the window could not answer. The processor time the thread spent in
// its longest turn is kept too (when asked for): on a shared machine the wall time of a turn also
// holds the time the thread waited for a core.
class MainThreadTurns {
public:
    // Only one may exist at a time, since GLib's poll function takes no user data and finds the
    // object through s_timing. longest must not be null, and both results are only ever raised, so
    // the caller sets them to 0 first.
    MainThreadTurns(double* longest, double* longestProcessor)
        : m_longest(longest)
        , m_longestProcessor(longestProcessor)
        , m_previousPoll(g_main_context_get_poll_func(g_main_context_default()))
    {
        s_timing = this;
        g_main_context_set_poll_func(g_main_context_default(), &MainThreadTurns::poll);
    }
    ~MainThreadTurns()
    {
        g_main_context_set_poll_func(g_main_context_default(), m_previousPoll);
        s_timing = nullptr;
    }
    MainThreadTurns(const MainThreadTurns&) = delete;
    MainThreadTurns& operator=(const MainThreadTurns&) = delete;

private:
    static gint poll(GPollFD* descriptors, guint count, gint timeout)
    {
        MainThreadTurns& self = *s_timing;
        const auto entered = std::chrono::steady_clock::now();
        const double enteredProcessor = threadProcessorSeconds();
        // The first poll has no earlier return to measure from. After that, returning at 10.000 s
        // and entering again at 10.030 s makes a turn of 30 ms.
        if (self.m_returned) {
            *self.m_longest = std::max(*self.m_longest, std::chrono::duration<double>(entered - *self.m_returned).count());
            if (self.m_longestProcessor) {
                *self.m_longestProcessor = std::max(*self.m_longestProcessor, enteredProcessor - self.m_returnedProcessor);
            }
        }
        // The wait itself goes to the previous function and lies outside both readings, so idle
        // time is not part of a turn.
        const gint ready = self.m_previousPoll(descriptors, count, timeout);
        self.m_returned = std::chrono::steady_clock::now();
        self.m_returnedProcessor = threadProcessorSeconds();
        return ready;
    }

    static double threadProcessorSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    inline static MainThreadTurns* s_timing = nullptr;
    double* m_longest;
    double* m_longestProcessor;
    GPollFunc m_previousPoll;
    std::optional<std::chrono::steady_clock::time_point> m_returned;
    double m_returnedProcessor = 0;
};

} // namespace

// The deadline is checked along with the condition, when the loop is about to wait. finished is
// asked once more at the end, so work completed on the last turn counts as success.
bool runUntilWithin(const std::function<bool()>& finished, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    runUntil([&] { return finished() || std::chrono::steady_clock::now() > until; });
    return finished();
}

// Returns at once, leaving the results untouched, when the condition already holds. Otherwise
// finished is called each time the loop has run out of events, so it should be cheap and free of
// side effects.
void runUntil(const std::function<bool()>& finished, double* longestStep, double* longestStepProcessor)
{
    if (finished()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (finished()) {
            loop.quit();
        }
    });
    // Declared after the loop, so it is destroyed first and the former poll function is back
    // before the loop goes.
    std::optional<MainThreadTurns> turns;
    if (longestStep) {
        turns.emplace(longestStep, longestStepProcessor);
    }
    loop.exec();
}


} // namespace kestovane::bench
