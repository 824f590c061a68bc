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
    // Samples in plain memory rather than in a decoded frame: one plane per channel for a planar
    // sample format, one plane for an interleaved one.
    struct PlainFormat {
        int sampleRate = 0;
        AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
        int channels = 0;
    };

    // `filterLength`: taps of the rate converter's filter; 0 keeps FFmpeg's default (32).
    explicit StereoResampler(int outputRate, int filterLength = 0);
    ~StereoResampler();
    StereoResampler(const StereoResampler&) = delete;
    StereoResampler& operator=(const StereoResampler&) = delete;

    int outputRate() const { return m_outputRate; }

    // Appends samples [skip, end) of `frame`, converted, to `out`; false when the frame's format
    // cannot be converted.
    bool convert(const AVFrame& frame, int skip, int end, StereoFrameBuffer& out);
    // Appends `frames` frames of `planes`, converted, to `out`; false when the format cannot be
    // converted. With no frames it only prepares the conversion (and says whether it can be made).
    bool convert(const uint8_t* const* planes, int frames, const PlainFormat& format, StereoFrameBuffer& out);
    // Appends `count` frames of silence at the input rate, keeping the filter state continuous.
    bool appendSilence(std::int64_t count, StereoFrameBuffer& out);
    // Appends what the rate converter still holds at the end of the audio.
    void flush(StereoFrameBuffer& out);
    // Forgets held input and filter history (after a seek).
    void reset();

private:
    bool configureFor(const AVFrame& frame);
    bool configure(int sampleRate, int sampleFormat, const AVChannelLayout& inputLayout);
    bool drainInto(const uint8_t* const* input, int inputCount, StereoFrameBuffer& out);

    int m_outputRate;
    int m_filterLength;
    ffmpeg::ResamplerPtr m_context;
    int m_inputRate = 0;
    int m_inputFormat = -1;
    AVChannelLayout m_inputLayout{};
    std::vector<const uint8_t*> m_inputPlanes;
};

} // namespace kestovane
