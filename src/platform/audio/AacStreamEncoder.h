#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct AVAudioFifo;

namespace kestovane {

// AAC-LC for a live stream: 44,100 Hz stereo planar float in (the mix format), raw AAC packets of
// 1,024 frames out, through FFmpeg's "aac" encoder. Input of any length goes through a FIFO and
// leaves it in whole 1,024-frame frames; a partial frame waits for the next call. Packets carry no
// framing: the caller adds its own header.
//
// One thread at a time (the encode queue).
class AacStreamEncoder {
public:
    using PacketHandler = std::function<void(const std::uint8_t* data, int size)>;

    // None, with the reason in `error`, when the encoder cannot be opened.
    static std::unique_ptr<AacStreamEncoder> make(int bitsPerSecond, QString* error = nullptr);
    ~AacStreamEncoder();

    AacStreamEncoder(const AacStreamEncoder&) = delete;
    AacStreamEncoder& operator=(const AacStreamEncoder&) = delete;

    int sampleRate() const;
    int channelCount() const;
    int bitsPerSecond() const;

    // Queues `frames` frames of the two planes and hands every packet the encoder finishes to
    // `onPacket`. The error text when the encoder fails; the rest of the input is then dropped.
    std::optional<QString> encode(const float* const* planes, int frames, const PacketHandler& onPacket);

private:
    struct Codec;
    explicit AacStreamEncoder(std::unique_ptr<Codec> codec);
    std::optional<QString> drainPackets(const PacketHandler& onPacket);

    std::unique_ptr<Codec> m_codec;
};

} // namespace kestovane
