/*
 * Gives streaming tests a BroadcastService, ready profiles for servers on this machine and waits
 * on what the service reports. A test builds a config, hands it to the service and waits for its
 * status text; IcecastStreamingTest also starts a server beforehand and skips the test if that
 * fails. ToneFeeder writes into the service's mix from its own thread, so it has to be destroyed
 * before the service, as a local in a test body is.
 */
#pragma once

#include "IcecastServer.h"
#include "LocalTcpPeer.h"
#include "PulseDaemonFixture.h"
#include "StreamDecoding.h"

#include "platform/audio/PcmBuffer.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramMixInlets.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace kestovane::test {

// A 1 kHz tone played into the mix's deck A queue in real time by a thread of its own, so the
// stream carries audio (a silent AAC stream is a few hundred bytes a second, which Icecast holds
// back from a new listener for seconds).
class ToneFeeder {
public:
    explicit ToneFeeder(BroadcastService& service)
        : m_thread([this, &inlets = service.mixInlets()] {
            constexpr int kFrames = 441;
            auto block = PcmBuffer::make(PcmFormat::mix(), kFrames);
            block->setFrameLength(kFrames);
            // Counts on across blocks, so the phase carries over: a block is 441 frames, 10 ms at
            // 44100 Hz, and holds 10 whole cycles of the tone.
            qint64 frame = 0;
            auto next = std::chrono::steady_clock::now();
            while (!m_stopping) {
                for (int k = 0; k < kFrames; ++k, ++frame) {
                    const float sample = 0.4f * float(std::sin(2.0 * M_PI * 1000.0 * double(frame) / 44100.0));
                    block->floatChannelData()[0][k] = sample;
                    block->floatChannelData()[1][k] = sample;
                }
                inlets.write(ProgramMixInlets::Source::deckA, *block);
                // Steps from the planned time and not from now, so delays don't add up: after
                // waking 3 ms late, the next sleep is about 7 ms.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        })
    {
    }
    ~ToneFeeder()
    {
        // The loop sees the flag after about one 10 ms sleep at most. The join is needed because
        // destroying a thread that is still joinable ends the program.
        m_stopping = true;
        m_thread.join();
    }

private:
    // Declared before m_thread: members are initialised in that order, and the thread reads the
    // flag as soon as it runs.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

class StreamingServiceTest : public RealTimeTest {
protected:
    BroadcastStreamConfig icecastProfile(quint16 port, const QString& password) const
    {
        BroadcastStreamConfig config;
        config.name = QStringLiteral("Test");
        config.provider = BroadcastProvider::icecast;
        config.host = QStringLiteral("127.0.0.1");
        config.port = port;
        config.mount = QStringLiteral("live");
        config.username = QStringLiteral("source");
        config.password = password;
        config.streamName = QStringLiteral("Kestovane Test");
        config.codec = BroadcastCodec::aac;
        config.bitrateKbps = 128;
        return config;
    }
    BroadcastStreamConfig shoutcastProfile(const LocalTcpPeer& peer) const
    {
        BroadcastStreamConfig config = icecastProfile(peer.port(), QStringLiteral("pw"));
        config.provider = BroadcastProvider::shoutcast;
        return config;
    }
    bool waitForStatus(const QString& text, double seconds = 10.0)
    {
        return waitUntil([&] { return service.statusText() == text; }, seconds);
    }
    // Waits for the peer's connection number `index` to have sent something.
    bool waitForLogin(LocalTcpPeer& peer, int index = 0)
    {
        // The count is tested first, so received is not indexed past the connections made: index 1
        // needs two of them.
        return waitUntil([&] { return peer.connectionCount() > index && !peer.received[index].isEmpty(); });
    }

    BroadcastService service;
};

class IcecastStreamingTest : public StreamingServiceTest {
protected:
    // GTEST_SKIP() returns from this function only, so a derived SetUp() has to test IsSkipped()
    // before it goes on.
    void SetUp() override
    {
        if (!icecast.start()) {
            GTEST_SKIP() << icecast.failure().toStdString();
        }
    }
    // Has to match the host and mount set in icecastProfile().
    QString liveStatus() const { return QStringLiteral("Live to 127.0.0.1/live"); }

    IcecastServer icecast{home.file(QStringLiteral("icecast"))};
};

} // namespace kestovane::test
