#pragma once

#include "platform/audio/AudioDecodeStatus.h"
#include "platform/audio/FfmpegHandles.h"
#include "platform/audio/Mp3SeekIndex.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kestovane {

// The demuxing and decoding half of AudioDecoder: the first audio stream of a local file as
// decoded frames in the file's own format, each with the index of its first sample counted
// from the first sample of the audio (after encoder priming is trimmed).
//
// Positions come from timestamps only where decoding (re)starts: when the file is opened,
// after a seek and after a damaged packet. In between, frames are counted, so a continuous read
// has no gaps or overlaps even where a container rounds its timestamps. Internal to
// src/platform/audio; not thread-safe on its own (AudioDecoder serialises the calls).
class FfmpegAudioSource {
public:
    enum class Step { frame, end, failed };
    struct Decoded {
        Step step = Step::end;
        // For `end`: ok, or partial when the file stopped short of the length it states.
        // For `failed`: why.
        AudioDecodeStatus status = AudioDecodeStatus::ok;
        // Valid until the next call; owned by the source.
        const AVFrame* frame = nullptr;
        std::int64_t startFrame = 0;
        // Samples of the frame that belong to the audio: fewer than the frame holds where the
        // container marks the rest as encoder padding.
        int frameCount = 0;
    };

    explicit FfmpegAudioSource(const std::atomic<bool>& cancelled);
    ~FfmpegAudioSource();
    FfmpegAudioSource(const FfmpegAudioSource&) = delete;
    FfmpegAudioSource& operator=(const FfmpegAudioSource&) = delete;

    // Opens the file and decodes its first frame, which next() then returns.
    AudioDecodeStatus open(const QString& absolutePath);

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    QString codecName() const;
    double statedDurationSeconds() const { return m_statedDurationSeconds; }
    bool statedDurationIsExact() const { return m_statedDurationIsExact; }

    // The next decoded frame, the end of the audio, or a failure.
    Decoded next();

    // Restarts decoding so that the next frame begins at or before sourceFrame (at the
    // source rate), early enough for a lossy decoder to have settled by then.
    AudioDecodeStatus seekBefore(std::int64_t sourceFrame);

private:
    enum class Resync { none, afterError };
    enum class Receive { frame, end, failed };

    AudioDecodeStatus openFile();
    AudioDecodeStatus openStream();
    AudioDecodeStatus openDecoder();
    AudioDecodeStatus restartDecoder();
    AudioDecodeStatus decodeFirstFrame();
    AudioDecodeStatus restartFromBeginning();
    AudioDecodeStatus restartAt(std::int64_t sourceFrame, bool& located);
    void resetDecoding();
    // The next frame that holds samples (in m_frame), the end of the audio, or a failure.
    Receive receive(AudioDecodeStatus& failure);
    Decoded handOut();
    bool noteDamagedPacket();
    AudioDecodeStatus endStatus() const;
    std::int64_t framesSinceOrigin(std::int64_t timestamp) const;
    std::int64_t prerollFrames() const;
    void prepareIndexForSeek(std::int64_t timestamp);
    std::int64_t statedEndFrame() const;

    static int interruptRequested(void* opaque);

    const std::atomic<bool>& m_cancelled;
    QString m_path;
    ffmpeg::FormatContextPtr m_format;
    ffmpeg::CodecContextPtr m_codec;
    ffmpeg::PacketPtr m_packet;
    ffmpeg::FramePtr m_frame;
    int m_streamIndex = -1;

    int m_sampleRate = 0;
    int m_channels = 0;
    double m_statedDurationSeconds = 0.0;
    bool m_statedDurationIsExact = false;

    // Timestamp of the first sample of the audio; unknown when the file carries none.
    std::int64_t m_originTimestamp = 0;
    bool m_originKnown = false;
    // Timestamp of the first packet, which may come before the origin (AAC priming): a rewind
    // goes there so the decoder sees the priming packet as in the first read.
    std::int64_t m_firstPacketTimestamp = AV_NOPTS_VALUE;
    // Byte position and decoding timestamp of that packet, where the seek index starts counting.
    std::int64_t m_firstPacketPosition = -1;
    std::int64_t m_firstPacketDecodingTimestamp = AV_NOPTS_VALUE;
    // Exact MP3 seeks without reading from the start; made at the first seek of an MP3 file.
    std::unique_ptr<Mp3SeekIndex> m_mp3SeekIndex;
    // Index one past the last sample of the audio where the container states it exactly (MP4
    // edit lists); -1 when decoding runs to the last packet.
    std::int64_t m_endFrame = -1;
    bool m_pastEnd = false;

    std::int64_t m_cursor = 0;      // index of the sample after the last frame handed out
    Resync m_resync = Resync::none;
    bool m_framePending = false;    // m_frame holds a located frame not yet handed out
    bool m_inputEnded = false;      // the demuxer is exhausted and the decoder is draining
    bool m_readFailed = false;      // the input ended on a read error, not at its end
    bool m_gaveUp = false;          // too much damage in a row: the rest counts as lost
    int m_damagedInARow = 0;
    int m_packetsWithoutFrame = 0;
    bool m_sawDamage = false;       // any damaged packet since open()
};

} // namespace kestovane
