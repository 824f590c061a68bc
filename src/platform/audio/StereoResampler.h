#pragma once

#include "platform/audio/FfmpegHandles.h"
#include "platform/audio/StereoFrameBuffer.h"

#include <cstdint>
#include <vector>

namespace kestovane {

// Turns decoded frames of any sample format, channel layout and rate into interleaved float
// stereo at one output rate. Mono goes to both channels at full level; more than two channels
// are folded down with FFmpeg's standard downmix. It re-forms itself when the input format
// changes mid-stream. Internal to src/platform/audio.
class StereoResampler {
public:
    explicit StereoResampler(int outputRate);
    ~StereoResampler();
    StereoResampler(const StereoResampler&) = delete;
    StereoResampler& operator=(const StereoResampler&) = delete;

    int outputRate() const { return m_outputRate; }

    // Appends samples [skip, end) of `frame`, converted, to `out`; false when the frame's format
    // cannot be converted.
    bool convert(const AVFrame& frame, int skip, int end, StereoFrameBuffer& out);
    // Appends `count` frames of silence at the input rate, keeping the filter state continuous.
    bool appendSilence(std::int64_t count, StereoFrameBuffer& out);
    // Appends what the rate converter still holds at the end of the audio.
    void flush(StereoFrameBuffer& out);
    // Forgets held input and filter history (after a seek).
    void reset();

private:
    bool configureFor(const AVFrame& frame);
    bool drainInto(const uint8_t* const* input, int inputCount, StereoFrameBuffer& out);

    int m_outputRate;
    ffmpeg::ResamplerPtr m_context;
    int m_inputRate = 0;
    int m_inputFormat = -1;
    AVChannelLayout m_inputLayout{};
    std::vector<const uint8_t*> m_inputPlanes;
};

} // namespace kestovane
