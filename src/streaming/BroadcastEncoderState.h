#pragma once

#include "streaming/BroadcastByteBackpressureCounter.h"
#include "streaming/BroadcastError.h"
#include "streaming/BroadcastStreamConfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestovane {

class AacStreamEncoder;
class BroadcastRealtimeFlag;
class PcmBuffer;
class PipedChildProcess;
class SourceConnection;

// Turns the mixed program into the bytes of the stream and sends them on the source connection.
//
// AAC: FFmpeg's encoder, each packet with its own ADTS header. MP3: the external `lame` program,
// fed 16-bit PCM on its standard input; what it writes is sent as it comes. Either gets the mix
// lowered to the ceiling of its codec and bit rate (StreamEncoderCeiling), so that what a listener
// decodes stays at or under -1 dBTP. The encoder is
// prepared when a stream starts (startEncoder), fed once the login succeeded (attachConnection)
// and no longer after detachConnection. At most 512 KiB of encoded bytes wait on the connection:
// beyond that packets are dropped, so a slow network costs audio, not memory.
//
// Failures (an encoder that stops, a send that fails) reach the failure handler on the main thread,
// and only while the stream they belong to is still the current one: every attach and detach
// starts a new stream generation.
//
// Threads: startEncoder, attach and detach on the main thread; encode() on the encode queue;
// the rest where stated. Made with make() because the encoder's reading threads hold it weakly.
class BroadcastEncoderState : public std::enable_shared_from_this<BroadcastEncoderState> {
public:
    using FailureHandler = std::function<void(const QString& message)>;
    // Where the MP3 encoder is, or none.
    using ExecutableLocator = std::function<std::optional<QString>()>;

    static inline const QString kMp3UnavailableMessage
        = QStringLiteral("MP3 streaming requires LAME. Install the lame package (sudo apt install lame).");
    static inline const QString kLameStoppedMessage = QStringLiteral("LAME encoder stopped unexpectedly");
    static inline const QString kLameWriteFailedPrefix = QStringLiteral("Could not write PCM to LAME: ");
    static inline const QString kLameLaunchFailedPrefix = QStringLiteral("Could not launch LAME: ");

    // `realtimeFlag` is the mixing tap's: active while encoded audio is wanted. It must outlive the
    // state.
    static std::shared_ptr<BroadcastEncoderState> make(BroadcastRealtimeFlag& realtimeFlag);
    ~BroadcastEncoderState();

    void setFailureHandler(FailureHandler handler);
    // A null locator asks LameManager.
    void setExecutableLocator(ExecutableLocator locator);

    // The bit rate in use for a requested one: held within 64...320 kbit/s.
    static int clampedBitrateKbps(int kbps);
    // The 16 arguments `lame` runs with.
    static QStringList lameArguments(int kbps);

    // Prepares the encoder for a new stream (a running `lame` is stopped first, unreported).
    std::optional<BroadcastError> startEncoder(BroadcastCodec codec, int kbps);
    void attachConnection(std::shared_ptr<SourceConnection> connection, BroadcastCodec codec);
    void detachConnection();

    // Encode queue: one mixed buffer (the mix format). Nothing happens unless streaming.
    void encode(const PcmBuffer& buffer);

    BroadcastByteBackpressureCounter& networkBackpressure() { return m_networkBackpressure; }
    bool isStreaming() const;
    std::uint64_t streamGeneration() const;
    // The running MP3 encoder's process id, or -1.
    qint64 lameProcessId() const;

private:
    struct Snapshot;

    explicit BroadcastEncoderState(BroadcastRealtimeFlag& realtimeFlag);
    std::optional<Snapshot> makeSnapshot() const;
    std::optional<BroadcastError> startLameLocked(int kbps);
    void stopLAMELocked();
    void encodeMp3(const Snapshot& snapshot, const PcmBuffer& buffer);
    void encodeAac(const Snapshot& snapshot, const PcmBuffer& buffer);
    void send(const Snapshot& snapshot, QByteArray bytes);
    void sendEncodedData(const char* data, std::size_t size);
    void handleLAMETermination(const PipedChildProcess* process, const QString& lastErrorLine);
    void reportFailure(std::uint64_t generation, const QString& message);

    BroadcastRealtimeFlag& m_realtimeFlag;
    BroadcastByteBackpressureCounter m_networkBackpressure;

    mutable std::mutex m_lock;
    FailureHandler m_failureHandler;
    ExecutableLocator m_locateExecutable;
    BroadcastCodec m_activeCodec = BroadcastCodec::aac;
    std::shared_ptr<SourceConnection> m_connection;
    bool m_isStreaming = false;
    std::shared_ptr<AacStreamEncoder> m_aacEncoder;
    std::shared_ptr<PipedChildProcess> m_lameProcess;
    // What the mix is scaled by on its way into the encoder: its codec's and bit rate's ceiling
    // (StreamEncoderCeiling); the recording keeps the mix as it is.
    float m_inputGain = 1.0f;
    std::uint64_t m_streamGeneration = 0;
    // The stream generation whose failure has been reported (generations start at 1 once attached).
    std::uint64_t m_reportedGeneration = 0;
};

} // namespace kestovane
