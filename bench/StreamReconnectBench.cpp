// A stream that survives server crashes, on wall-clock time: the reliability run of the streaming
// tests against a real Icecast on 127.0.0.1, twenty times a SIGKILL and an immediate restart while
// the service streams with automatic reconnect.
//
// ratio_reconnect_vs_part: the median time from the server dropping the source connection to
// "Live to …" again, over (3 s, the reconnect delay, plus the median of a bare source login against
// the same server, measured in the same run). Goal: ≤ 1.05. Also restarts_survived (goal 20 of
// 20) and worst_reconnect_s.

#include "BenchSupport.h"
#include "IcecastServer.h"

#include "streaming/BroadcastService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

using namespace kestovane;

constexpr int kRestarts = 20;
constexpr int kBareLogins = 10;

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > qint64(seconds * 1000)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Connect, SOURCE request, the server's 200: what one login costs without the service.
double bareLoginSeconds(const test::IcecastServer& icecast)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), icecast.port());
    socket.waitForConnected(5000);
    const QByteArray credentials = ("source:" + icecast.sourcePassword()).toUtf8().toBase64();
    socket.write("SOURCE /bare HTTP/1.0\r\nAuthorization: Basic " + credentials + "\r\nContent-Type: audio/aac\r\n\r\n");
    QByteArray reply;
    while (!reply.contains("\r\n\r\n") && socket.waitForReadyRead(5000)) {
        reply += socket.readAll();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    socket.abort();
    return seconds;
}

void BM_StreamReconnect(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    test::IcecastServer icecast(folder.filePath(QStringLiteral("icecast")));
    if (!icecast.start()) {
        state.SkipWithError(icecast.failure().toStdString().c_str());
        return;
    }
    std::vector<double> bare;
    std::vector<double> reconnects;
    int survived = 0;
    for (auto _ : state) {
        for (int login = 0; login < kBareLogins; ++login) {
            bare.push_back(bareLoginSeconds(icecast));
            waitFor([] { return false; }, 0.05);
        }
        BroadcastService service;
        BroadcastStreamConfig config;
        config.host = QStringLiteral("127.0.0.1");
        config.port = icecast.port();
        config.mount = QStringLiteral("/live");
        config.username = QStringLiteral("source");
        config.password = icecast.sourcePassword();
        config.autoReconnect = true;
        const QString live = QStringLiteral("Live to 127.0.0.1/live");
        bool dropNoticed = false;
        QObject::connect(&service, &BroadcastService::statusTextChanged, &service, [&] {
            dropNoticed = dropNoticed || service.statusText() == BroadcastService::kReconnectingStatus;
        });
        service.startStreaming(config);
        waitFor([&] { return service.statusText() == live; }, 10.0);
        for (int restart = 0; restart < kRestarts; ++restart) {
            QElapsedTimer dropped;
            dropNoticed = false;
            icecast.kill();
            dropped.start();
            // The service hears of the drop first (a few milliseconds): starting the server blocks
            // this thread, and the drop would otherwise be noticed only after the restart.
            waitFor([&] { return dropNoticed; }, 5.0);
            if (!icecast.start()) {
                continue;
            }
            if (waitFor([&] { return dropNoticed && service.statusText() == live; }, 15.0)) {
                reconnects.push_back(dropped.nsecsElapsed() / 1e9);
                ++survived;
            }
        }
        service.stopStreaming();
        state.SetIterationTime(reconnects.empty() ? 0.0 : bench::median(reconnects));
    }
    if (!reconnects.empty() && !bare.empty()) {
        state.counters["ratio_reconnect_vs_part"]
            = bench::median(reconnects) / (BroadcastService::kReconnectDelaySeconds + bench::median(bare));
        state.counters["worst_reconnect_s"] = *std::max_element(reconnects.begin(), reconnects.end());
        state.counters["median_reconnect_s"] = bench::median(reconnects);
        state.counters["median_bare_login_ms"] = 1000.0 * bench::median(bare);
    }
    state.counters["restarts_survived"] = survived;
}
BENCHMARK(BM_StreamReconnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
