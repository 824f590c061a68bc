/*
 * Encodes mixed buffers to AAC in process, or to MP3 through a child process, and sends the result
 * on the attached connection. startEncoder prepares the encoder and attachConnection opens the
 * stream; from then on encode copies the shared state under m_lock and works on that copy
 * unlocked. AAC packets go straight to send, while MP3 bytes return through the child's output
 * handler and reach send from there. The byte counter admits or drops them, and the send's
 * completion gives the bytes back. Failures meet in reportFailure, which compares their stream
 * generation with the current one.
 */
#include "streaming/BroadcastEncoderState.h"

#include "platform/audio/AacStreamEncoder.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/StreamEncoderCeiling.h"
#include "platform/foundation/PipedChildProcess.h"
#include "platform/foundation/SerialQueue.h"
#include "streaming/AdtsHeader.h"
#include "streaming/BroadcastRealtimeFlag.h"
#include "streaming/LameManager.h"
#include "streaming/SourceConnection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestovane {

// What one encode or send works with, copied in one locked step so that its fields belong
// together. The shared pointers keep the connection and encoder alive when a detach drops the
// state's own, and the generation ties a later failure to its stream.
struct BroadcastEncoderState::Snapshot {
    BroadcastCodec codec;
    std::shared_ptr<SourceConnection> connection;
    std::shared_ptr<AacStreamEncoder> aacEncoder;
    std::shared_ptr<PipedChildProcess> lameProcess;
    std::uint64_t streamGeneration;
    float inputGain;
};

namespace {

// Clamps before scaling, as a louder sample would not fit 16 bits: 1.2 gives 32767, -1.0 gives
// -32767, and 0.5 gives 16383.5, which rounds away from zero to 16384.
std::int16_t toInt16(float sample)
{
    const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    return std::int16_t(std::lround(scaled));
}

} // namespace

std::shared_ptr<BroadcastEncoderState> BroadcastEncoderState::make(BroadcastRealtimeFlag& realtimeFlag)
{
    // Plain `new`, because std::make_shared cannot reach the private constructor. The shared owner
    // is needed for weak_from_this to work later.
    return std::shared_ptr<BroadcastEncoderState>(new BroadcastEncoderState(realtimeFlag));
}

BroadcastEncoderState::BroadcastEncoderState(BroadcastRealtimeFlag& realtimeFlag)
    : m_realtimeFlag(realtimeFlag)
{
    m_realtimeFlag.setActive(false);
}

BroadcastEncoderState::~BroadcastEncoderState()
{
    std::lock_guard guard(m_lock);
    stopLAMELocked();
}

void BroadcastEncoderState::setFailureHandler(FailureHandler handler)
{
    std::lock_guard guard(m_lock);
    m_failureHandler = std::move(handler);
}

void BroadcastEncoderState::setExecutableLocator(ExecutableLocator locator)
{
    std::lock_guard guard(m_lock);
    m_locateExecutable = std::move(locator);
}

int BroadcastEncoderState::clampedBitrateKbps(int kbps)
{
    return std::clamp(kbps, 64, 320);
}

QStringList BroadcastEncoderState::lameArguments(int kbps)
{
    // Raw PCM has no header, so these arguments alone tell `lame` the sample format. They must
    // stay in step with what encodeMp3 writes: 16-bit signed little-endian, two interleaved
    // channels. The two closing dashes stand for standard input and standard output.
    return {QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("44.1"), QStringLiteral("--bitwidth"),
        QStringLiteral("16"), QStringLiteral("--signed"), QStringLiteral("--little-endian"), QStringLiteral("-m"),
        QStringLiteral("j"), QStringLiteral("-b"), QString::number(clampedBitrateKbps(kbps)), QStringLiteral("-q"),
        QStringLiteral("0"), QStringLiteral("--cbr"), QStringLiteral("-"), QStringLiteral("-")};
}

std::optional<BroadcastError> BroadcastEncoderState::startEncoder(BroadcastCodec codec, int kbps)
{
    // The flag goes down before the encoder is replaced, and attachConnection raises it again.
    m_realtimeFlag.setActive(false);
    m_networkBackpressure.reset();
    std::lock_guard guard(m_lock);
    stopLAMELocked();
    m_activeCodec = codec;
    m_aacEncoder.reset();
    // The gain follows the clamped rate, which is the one the encoder runs at: a request for 400
    // kbit/s gets the gain for 320.
    m_inputGain = StreamEncoderCeiling::inputGain(
        codec == BroadcastCodec::mp3 ? StreamEncoderCeiling::Codec::mp3 : StreamEncoderCeiling::Codec::aac,
        clampedBitrateKbps(kbps));
    if (codec == BroadcastCodec::mp3) {
        return startLameLocked(kbps);
    }
    QString reason;
    // This encoder takes bits per second: a request for 128 becomes 128,000, and one for 32
    // becomes 64,000.
    std::unique_ptr<AacStreamEncoder> encoder = AacStreamEncoder::make(clampedBitrateKbps(kbps) * 1000, &reason);
    if (!encoder) {
        return BroadcastError{-3002, QStringLiteral("AAC encoding is unavailable with the current audio format")};
    }
    m_aacEncoder = std::move(encoder);
    return std::nullopt;
}

// The lock is held across the search, as the start is one step for the caller; the search answers
// from LameManager's cache unless nothing has been found yet.
std::optional<BroadcastError> BroadcastEncoderState::startLameLocked(int kbps)
{
    const std::optional<QString> executable
        = m_locateExecutable ? m_locateExecutable() : LameManager::executableForEncoder();
    if (!executable) {
        return BroadcastError{-3002, kMp3UnavailableMessage};
    }
    // The state owns the process, so handlers that held the state strongly could keep both alive
    // for good.
    std::weak_ptr<BroadcastEncoderState> weak = weak_from_this();
    // The exit handler is built before the process exists, so it shares this cell, which gets the
    // pointer after the launch. The pointer serves only for comparison and is not dereferenced.
    auto current = std::make_shared<const PipedChildProcess*>(nullptr);
    PipedChildProcess::Handlers handlers;
    handlers.onOutput = [weak](const char* data, std::size_t size) {
        if (auto state = weak.lock()) {
            state->sendEncodedData(data, size);
        }
    };
    handlers.onExit = [weak, current](const QString& lastErrorLine) {
        if (auto state = weak.lock()) {
            state->handleLAMETermination(*current, lastErrorLine);
        }
    };
    QString launchError;
    std::shared_ptr<PipedChildProcess> process
        = PipedChildProcess::launch(*executable, lameArguments(kbps), std::move(handlers), &launchError);
    if (!process) {
        return BroadcastError{-3005, kLameLaunchFailedPrefix + launchError};
    }
    *current = process.get();
    m_lameProcess = std::move(process);
    return std::nullopt;
}

// The caller holds m_lock. The process is stopped explicitly because a snapshot may still own it,
// in which case dropping this pointer would not end it.
void BroadcastEncoderState::stopLAMELocked()
{
    if (m_lameProcess) {
        m_lameProcess->stop();
        m_lameProcess.reset();
    }
}

// Expects a preceding startEncoder with the same codec; without the matching encoder, encode
// returns without output. Connection and generation change under one lock, so no snapshot pairs
// the new connection with the old number. The flag rises last, once a snapshot can be taken.
void BroadcastEncoderState::attachConnection(std::shared_ptr<SourceConnection> connection, BroadcastCodec codec)
{
    m_networkBackpressure.reset();
    {
        std::lock_guard guard(m_lock);
        ++m_streamGeneration;
        m_connection = std::move(connection);
        m_activeCodec = codec;
        m_isStreaming = true;
    }
    m_realtimeFlag.setActive(true);
}

// Lowers the flag first, then ends the stream in one locked step. The new generation makes
// failures still under way outdated. The AAC encoder stays until the next startEncoder, but `lame`
// is gone, so another MP3 stream needs a new start.
void BroadcastEncoderState::detachConnection()
{
    m_realtimeFlag.setActive(false);
    m_networkBackpressure.reset();
    std::lock_guard guard(m_lock);
    ++m_streamGeneration;
    m_isStreaming = false;
    m_connection.reset();
    stopLAMELocked();
}

bool BroadcastEncoderState::isStreaming() const
{
    std::lock_guard guard(m_lock);
    return m_isStreaming;
}

std::uint64_t BroadcastEncoderState::streamGeneration() const
{
    std::lock_guard guard(m_lock);
    return m_streamGeneration;
}

qint64 BroadcastEncoderState::lameProcessId() const
{
    std::lock_guard guard(m_lock);
    return m_lameProcess ? m_lameProcess->processId() : -1;
}

std::optional<BroadcastEncoderState::Snapshot> BroadcastEncoderState::makeSnapshot() const
{
    std::lock_guard guard(m_lock);
    if (!m_isStreaming) {
        return std::nullopt;
    }
    return Snapshot{m_activeCodec, m_connection, m_aacEncoder, m_lameProcess, m_streamGeneration, m_inputGain};
}

void BroadcastEncoderState::encode(const PcmBuffer& buffer)
{
    const std::optional<Snapshot> snapshot = makeSnapshot();
    // Both encoders read two planes, so a mono or empty buffer is skipped; channels past the
    // second are ignored.
    if (!snapshot || buffer.frameLength() < 1 || buffer.channelCount() < 2 || !buffer.floatChannelData()) {
        return;
    }
    if (snapshot->codec == BroadcastCodec::mp3) {
        encodeMp3(*snapshot, buffer);
    } else {
        encodeAac(*snapshot, buffer);
    }
}

// The float mix, at the encoder's ceiling, as 16-bit little-endian interleaved PCM (clipped,
// rounded). The write waits while the pipe is full, which holds the encode queue behind a slow
// encoder.
void BroadcastEncoderState::encodeMp3(const Snapshot& snapshot, const PcmBuffer& buffer)
{
    if (!snapshot.lameProcess) {
        return;
    }
    const float* const* planes = buffer.floatChannelData();
    const int stride = buffer.stride();
    const int frames = buffer.frameLength();
    // Two values per frame: frame 3 lands in elements 6 and 7 and, with a stride of 2, is read
    // from element 6 of each plane.
    std::vector<std::int16_t> pcm(std::size_t(frames) * 2);
    for (int frame = 0; frame < frames; ++frame) {
        pcm[2 * frame] = toInt16(planes[0][frame * stride] * snapshot.inputGain);
        pcm[2 * frame + 1] = toInt16(planes[1][frame * stride] * snapshot.inputGain);
    }
    QString error;
    // The lock is not held here, so detachConnection can stop the process while this write waits.
    // A write that fails because of that detach is not reported, since its stream has ended.
    if (!snapshot.lameProcess->write(pcm.data(), pcm.size() * sizeof(std::int16_t), &error)) {
        reportFailure(snapshot.streamGeneration, kLameWriteFailedPrefix + error);
    }
}

void BroadcastEncoderState::encodeAac(const Snapshot& snapshot, const PcmBuffer& buffer)
{
    if (!snapshot.connection || !snapshot.aacEncoder) {
        return;
    }
    AacStreamEncoder& encoder = *snapshot.aacEncoder;
    // The mix at the encoder's ceiling (planar, as the encoder takes it).
    const int frames = buffer.frameLength();
    const int stride = buffer.stride();
    std::vector<float> scaled(std::size_t(frames) * 2);
    for (int channel = 0; channel < 2; ++channel) {
        const float* source = buffer.floatChannelData()[channel];
        // The second channel follows the first whole: with 2,048 frames it starts at element
        // 2,048.
        float* target = scaled.data() + std::size_t(channel) * std::size_t(frames);
        for (int frame = 0; frame < frames; ++frame) {
            target[frame] = source[frame * stride] * snapshot.inputGain;
        }
    }
    const float* const planes[2] = {scaled.data(), scaled.data() + frames};
    const std::optional<QString> failure
        = encoder.encode(planes, frames, [&](const std::uint8_t* data, int size) {
              // The header is given the payload size alone; 300 encoded bytes make a packet of
              // 307.
              const std::array<std::uint8_t, 7> header = makeADTSHeader(size, encoder.sampleRate(), encoder.channelCount());
              QByteArray packet;
              packet.reserve(size + 7);
              packet.append(reinterpret_cast<const char*>(header.data()), 7);
              packet.append(reinterpret_cast<const char*>(data), size);
              send(snapshot, std::move(packet));
          });
    if (failure) {
        reportFailure(snapshot.streamGeneration, *failure);
    }
}

void BroadcastEncoderState::send(const Snapshot& snapshot, QByteArray bytes)
{
    const qint64 size = bytes.size();
    if (size < 1 || !snapshot.connection) {
        return;
    }
    // Room is reserved before the send, so concurrent callers cannot pass the limit together. A
    // refused packet is dropped without a failure report.
    const std::optional<std::uint64_t> reservation = m_networkBackpressure.tryReserve(size);
    if (!reservation) {
        return;
    }
    std::weak_ptr<BroadcastEncoderState> weak = weak_from_this();
    // Two separate generations travel with the send: the reservation's belongs to the byte
    // counter, this one to the stream. They advance at different moments and must not be
    // exchanged.
    const std::uint64_t generation = snapshot.streamGeneration;
    snapshot.connection->send(std::move(bytes), [weak, size, reservation, generation](const std::optional<QString>& error) {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        // Released before the error is looked at, so that a failed send gives its bytes back too.
        state->m_networkBackpressure.release(size, *reservation);
        if (error) {
            state->reportFailure(generation, *error);
        }
    });
}

// Takes a new snapshot for each chunk, so the bytes go to the connection attached now. What the
// child writes before a connection is attached is dropped. QByteArray copies the data, which frees
// the send from the handler's buffer.
void BroadcastEncoderState::sendEncodedData(const char* data, std::size_t size)
{
    std::optional<Snapshot> snapshot = makeSnapshot();
    if (!snapshot || snapshot->codec != BroadcastCodec::mp3 || !snapshot->connection) {
        return;
    }
    send(*snapshot, QByteArray(data, qsizetype(size)));
}

void BroadcastEncoderState::handleLAMETermination(const PipedChildProcess* process, const QString& lastErrorLine)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(m_lock);
        // A stopped process drops its handlers first, so only the current one gets here; the
        // check keeps a process replaced meanwhile from speaking for the new one.
        if (m_lameProcess.get() != process || m_activeCodec != BroadcastCodec::mp3 || !m_isStreaming) {
            return;
        }
        generation = m_streamGeneration;
    }
    // Called after the lock is released, because reportFailure takes the same non-recursive mutex.
    // If the stream changes in between, the saved generation no longer matches and the report is
    // dropped there.
    reportFailure(generation, lastErrorLine.isEmpty() ? kLameStoppedMessage : lastErrorLine);
}

void BroadcastEncoderState::reportFailure(std::uint64_t generation, const QString& message)
{
    FailureHandler handler;
    {
        std::lock_guard guard(m_lock);
        // One report per stream: the writes queued behind a dead encoder fail too, and say nothing new.
        if (!m_isStreaming || m_streamGeneration != generation || m_reportedGeneration == generation || !m_failureHandler) {
            return;
        }
        // Marked only when a handler exists, so a failure without one does not use up the stream's
        // report. If stream 3 fails in five writes, the first is reported and four return above; a
        // detach and attach lead to 5, which can report again.
        m_reportedGeneration = generation;
        handler = m_failureHandler;
    }
    // The handler runs from a copy and outside the lock, so it may itself call detachConnection or
    // setFailureHandler.
    runOnMainThread([handler, message] { handler(message); });
}

} // namespace kestovane
