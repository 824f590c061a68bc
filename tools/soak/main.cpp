// The program output's soak: a generated log with cross-fades plays through the playout engine and
// a device output onto a sound server's sink for a given time, while the sink's monitor is
// recorded and checked for gaps and clicks. With --load busy it first starts one busy loop per
// core and one process that churns memory (copies of itself), and stops them at the end.
//
//   kestovane_soak --server unix:/path/native --sink soak_sink --seconds 600 --label quiet|busy [--load quiet|busy]
//
// Prints one line: "soak <label>: <N> gaps, <M> underruns, ..." and exits with 1 when there was a
// gap or an underrun.

#include "SoakRecordingCheck.h"

#include "../../tests/platform/audio/FloatWavWriter.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "playout/PlayoutEngine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kRate = 48000;
// Length of each tone file. The rows' duration text "0:40" in makeLog states the same length, so
// the two must change together.
constexpr double kRowSeconds = 40.0;
constexpr double kEdgeSeconds = 0.05;
constexpr int kFiles = 6;

// The volatile counter makes each step a real memory access, so the loop cannot be optimised away.
// It ends only when stopLoad() kills the process.
[[noreturn]] void spinForever()
{
    volatile std::uint64_t counter = 0;
    for (;;) {
        counter = counter + 1;
    }
}

// Allocates, writes and frees a few hundred megabytes over and over: page faults, cache and
// memory-bus pressure.
[[noreturn]] void churnMemoryForever()
{
    // 64 MiB a block; six blocks make 384 MiB a round, freed when the vector goes out of scope at
    // the end of the round.
    constexpr std::size_t kBlock = 64u << 20;
    for (unsigned round = 0;; ++round) {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 6; ++i) {
            blocks.emplace_back(new char[kBlock]);
            // Writing is what makes the system supply real pages; allocation alone may only
            // reserve addresses.
            std::memset(blocks.back().get(), int(round + i), kBlock);
        }
    }
}

// Steady tones, each a different pitch, faded in and out over a few milliseconds at its ends so
// that a file boundary makes no click: the programme is never silent and never steps.
QList<PlayoutItem> makeLog(const QString& folder, double seconds)
{
    QStringList files;
    for (int f = 0; f < kFiles; ++f) {
        const double frequency = 220.0 + 70.0 * f;
        const auto frames = std::llround(kRowSeconds * kRate);
        const auto edge = std::llround(kEdgeSeconds * kRate);
        const QString path = QStringLiteral("%1/row-%2.wav").arg(folder).arg(f);
        test::writeFloatWav(path, kRate, test::generateFrames(frames, [&](std::int64_t n, int channel) {
            // The ramp rises from 0 to 1 over the first 2400 frames (50 ms at 48000 Hz) and falls
            // back to 0 at the last frame; frame 1200 plays at half level.
            const double ramp = std::min({1.0, double(n) / edge, double(frames - 1 - n) / edge});
            // The second channel runs 0.3 radians ahead, so the two do not cross zero together,
            // and the recording check calls a frame quiet only when both are. The highest tone,
            // 570 Hz at 0.4, moves at most about 0.03 between samples, far below the click step of
            // 0.25.
            return float(0.4 * ramp * std::sin(2 * M_PI * frequency * double(n) / kRate + channel * 0.3));
        }));
        files << path;
    }
    QList<PlayoutItem> rows;
    double covered = 0;
    // Rows are added until they cover the run and two rows more, so the log does not end before
    // the run does. Overlaps are taken off, as they shorten the programme: for 600 s it takes 18
    // rows, which cover 685.5 s.
    for (int i = 0; covered < seconds + 2 * kRowSeconds; ++i) {
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(files[i % kFiles]);
        row.title = QStringLiteral("Soak %1").arg(i);
        row.duration = QStringLiteral("0:40");
        // Cross-fades go through 1, 1.5, 2, 2.5 and 3 seconds. Five lengths against six files
        // means the same pairing comes back only after 30 rows.
        row.segueToNext.overlapSeconds = 1.0 + 0.5 * (i % 5);
        covered += kRowSeconds - row.segueToNext.overlapSeconds;
        rows.append(row);
    }
    return rows;
}

// A real-time thread that does nothing but sleep 1 ms at a time and note how late it woke: how
// long the machine itself held every thread up, whatever its priority. Sets the render
// lateness in proportion.
class StallProbe {
public:
    StallProbe()
        : m_thread([this] { run(); })
    {
    }
    ~StallProbe()
    {
        // The flag must be set before the join, or run() would never leave its loop; the wait is
        // then about one sleep.
        m_stop.store(true);
        m_thread.join();
    }
    double worstSeconds() const { return double(m_worstNanos.load()) * 1e-9; }
    int stallsOver(int index) const { return m_over[index].load(); }
    // The counts overlap: a wake 60 ms late adds to both the 5 ms and the 50 ms figure.
    static constexpr double kThresholds[] = {0.005, 0.05, 0.25};

private:
    void run()
    {
        // gettid() names the calling thread, so the promotion has to happen here and not in the
        // constructor.
        RealTimePriority::shared()->promote(gettid());
        using Steady = std::chrono::steady_clock;
        while (!m_stop.load()) {
            // Each deadline is set afresh from the present time, so one late wake is not counted
            // again in the next.
            const auto due = Steady::now() + std::chrono::milliseconds(1);
            std::this_thread::sleep_until(due);
            const double late = std::chrono::duration<double>(Steady::now() - due).count();
            // A separate load and store is enough here, since this thread is the only writer.
            m_worstNanos.store(std::max<std::int64_t>(m_worstNanos.load(), std::int64_t(late * 1e9)));
            for (int i = 0; i < 3; ++i) {
                m_over[i].fetch_add(late > kThresholds[i] ? 1 : 0);
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_worstNanos{0};
    std::atomic<int> m_over[3] = {0, 0, 0};
    // Declared last: members are built in order, and the thread uses the atomics above as soon as
    // it starts.
    std::thread m_thread;
};

QList<QProcess*> startLoad(QObject* owner)
{
    QList<QProcess*> started;
    const auto launch = [&](const QString& mode) {
        auto* process = new QProcess(owner);
        // Runs this same program again with a mode as its only argument, which main() looks for
        // before anything else.
        process->start(QCoreApplication::applicationFilePath(), {mode});
        process->waitForStarted();
        started << process;
    };
    for (int core = 0; core < QThread::idealThreadCount(); ++core) {
        launch(QStringLiteral("--spin"));
    }
    launch(QStringLiteral("--churn"));
    return started;
}

void stopLoad(const QList<QProcess*>& started)
{
    for (QProcess* process : started) {
        // The load loops never end by themselves, so they are killed; the wait then collects the
        // process.
        process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The load modes come before the parser, which does not know them and would end the process
    // with an error.
    if (argc == 2 && std::strcmp(argv[1], "--spin") == 0) {
        spinForever();
    }
    if (argc == 2 && std::strcmp(argv[1], "--churn") == 0) {
        churnMemoryForever();
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("server"), QStringLiteral("Sound server address."), QStringLiteral("address")},
        {QStringLiteral("sink"), QStringLiteral("Sink to play on; its monitor is recorded."), QStringLiteral("name")},
        {QStringLiteral("seconds"), QStringLiteral("How long to play."), QStringLiteral("seconds"), QStringLiteral("600")},
        {QStringLiteral("label"), QStringLiteral("Name of the run in the report."), QStringLiteral("label"), QStringLiteral("quiet")},
        {QStringLiteral("load"), QStringLiteral("quiet, or busy: every core busy and memory churning."), QStringLiteral("load"), QStringLiteral("quiet")},
        {QStringLiteral("ring-seconds"), QStringLiteral("Audio rendered ahead into the output's ring (default: the program output's)."), QStringLiteral("seconds")},
        {QStringLiteral("server-seconds"), QStringLiteral("The stream's target latency at the server (default: the program output's)."), QStringLiteral("seconds")},
    });
    parser.process(app);
    const double seconds = parser.value(QStringLiteral("seconds")).toDouble();
    const QString sink = parser.value(QStringLiteral("sink"));
    const QString server = parser.value(QStringLiteral("server"));
    const QString label = parser.value(QStringLiteral("label"));

    QTemporaryDir home;
    // Set before the engine is built, so whatever looks up these folders from here on lands in the
    // temporary one.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());

    // The load is running before the engine and streams start, so their start is tested under it
    // too. Any value but "busy" means quiet.
    const QList<QProcess*> load = parser.value(QStringLiteral("load")) == QLatin1String("busy") ? startLoad(&app) : QList<QProcess*>{};

    int exitCode = 0;
    {
        // The inner block destroys the engine, the streams and the probe before the load is
        // stopped and the temporary folder goes.
        PlayoutEngine engine;
        engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {});
        engine.appendItems(makeLog(home.path(), seconds));
        // Starts at -1 so that the first change of row is not counted: four changes report three
        // hand-overs.
        int handOvers = -1;
        QObject::connect(&engine, &PlayoutEngine::currentIndexChanged, [&] { ++handOvers; });

        DeviceAudioOutput::Options options;
        options.serverAddress = server;
        options.streamName = QStringLiteral("Soak program");
        // Assigned only when given, so the default in Options stays otherwise; the report prints
        // the same field as the ring's size.
        if (parser.isSet(QStringLiteral("ring-seconds"))) {
            options.bufferSeconds = parser.value(QStringLiteral("ring-seconds")).toDouble();
        }
        if (parser.isSet(QStringLiteral("server-seconds"))) {
            options.serverBufferSeconds = parser.value(QStringLiteral("server-seconds")).toDouble();
        }
        DeviceAudioOutput output(engine.audioGraph(), sink, options);

        AudioCaptureStream::Options captureOptions;
        captureOptions.serverAddress = server;
        captureOptions.blockSeconds = 0.02;
        AudioCaptureStream capture(captureOptions);
        // 48000 * 5 / 1000 = 240 frames: silence longer than 5 ms is a gap.
        soak::SoakRecordingCheck check(kRate * 5 / 1000);
        // Recording begins before the output so that the start of the programme is not missed; the
        // check skips the silence ahead of it.
        if (!capture.start(sink + QStringLiteral(".monitor"), [&check](const AudioCaptureStream::Block& block) {
                check.feed(block.samples, block.frames, block.firstFrame);
            })) {
            std::fprintf(stderr, "soak %s: cannot record the monitor: %s\n", qPrintable(label), qPrintable(capture.errorText()));
            stopLoad(load);
            return 2;
        }
        output.start();
        // On the null device there is nothing to measure. Exit code 2 keeps a run that could not
        // start apart from 1, a run that found gaps or underruns. The load is stopped here because
        // returning skips the call at the end.
        if (output.isOnNullDevice()) {
            std::fprintf(stderr, "soak %s: %s\n", qPrintable(label), qPrintable(output.statusText()));
            stopLoad(load);
            return 2;
        }
        engine.play();
        StallProbe probe;

        // The wall-clock span begins when the programme is first heard.
        using Steady = std::chrono::steady_clock;
        // The default value doubles as the mark for "not heard yet".
        Steady::time_point heardFrom{};
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The check starts on the capture thread, so the main thread polls for it every
            // millisecond. The quit timer is set once, at that moment, so the time taken to start
            // does not shorten the run.
            if (heardFrom == Steady::time_point{} && check.started()) {
                heardFrom = Steady::now();
                QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
            }
        });
        watch.start(1);
        app.exec();
        // Closed before anything stops, so the silence of shutting down is not taken for a gap.
        // The figures below are read while the output still runs.
        check.close();
        const double wall = std::chrono::duration<double>(Steady::now() - heardFrom).count();
        // Should come close to the wall time; frames lost in recording are included, as they count
        // as silence.
        const double recorded = double(check.heardFrames()) / kRate;
        const DeviceAudioOutput::Underruns underruns = output.underruns();
        const RenderAheadThread::Figures render = output.renderFigures();
        const double latency = double(output.latencyFrames()) / kRate;
        const QString priority = RealTimePriority::grantName(output.renderPriority());
        capture.stop();
        engine.stop();
        output.stop();

        std::printf("soak %s: %d gaps, %lld underruns (graph %lld, ring dry %lld runs / %.1f ms, server %lld); "
                    "%d clicks; longest gap %.1f ms, silence in gaps %.1f ms, lost in recording %.1f ms; "
                    "render lateness max %.1f ms, ring low %.0f of %.0f ms, latency %.0f ms, render thread %s; "
                    "recorded %.2f s in %.2f s wall; %d hand-overs\n",
            qPrintable(label), check.gaps(), static_cast<long long>(underruns.total()),
            static_cast<long long>(underruns.missingDecodedData), static_cast<long long>(underruns.ringDryRuns),
            1000.0 * double(underruns.ringDryFrames) / kRate, static_cast<long long>(underruns.serverUnderflows),
            check.clicks(), 1000.0 * check.longestGapSeconds(kRate), 1000.0 * check.silentSeconds(kRate),
            1000.0 * double(check.lostFrames()) / kRate, 1000.0 * render.worstLatenessSeconds,
            1000.0 * render.lowestFillSeconds, 1000.0 * options.bufferSeconds, 1000.0 * latency, qPrintable(priority),
            recorded, wall, handOvers);
        std::printf("soak %s: machine stalls: an idle real-time probe thread woke up to %.1f ms late "
                    "(%d times over 5 ms, %d over 50 ms, %d over 250 ms)\n",
            qPrintable(label), 1000.0 * probe.worstSeconds(), probe.stallsOver(0), probe.stallsOver(1), probe.stallsOver(2));
        // The capture has been stopped by now, so the kept gaps no longer change. At most 16 are
        // listed, though the count above may be higher.
        for (const soak::SoakRecordingCheck::Gap& gap : check.firstGaps()) {
            std::printf("soak %s: gap of %.1f ms at %.2f s\n", qPrintable(label), 1000.0 * double(gap.frames) / kRate,
                double(gap.at) / kRate);
        }
        std::fflush(stdout);
        // Only gaps and underruns fail the run; clicks, render lateness and machine stalls are
        // printed but leave the exit code alone.
        exitCode = check.gaps() == 0 && underruns.total() == 0 ? 0 : 1;
    }
    stopLoad(load);
    return exitCode;
}
