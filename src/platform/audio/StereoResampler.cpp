/*
 * Converts audio through one libswresample context and appends the result to a StereoFrameBuffer.
 * Both convert() forms go through configure(), which keeps the context while the input format
 * stays the same and rebuilds it when it changes. They then point m_inputPlanes at the samples and
 * let drainInto() run the conversion. appendSilence() and flush() use the same last step, so
 * output lands in the buffer in the order of the calls.
 */
#include "platform/audio/StereoResampler.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace kestovane {

StereoResampler::StereoResampler(int outputRate, int filterLength)
    : m_outputRate(outputRate)
    , m_filterLength(filterLength)
{
}

StereoResampler::~StereoResampler()
{
    // A layout with a custom channel order owns an allocated map, which has to be released
    // explicitly.
    av_channel_layout_uninit(&m_inputLayout);
}

void StereoResampler::reset()
{
    // Rebuilt from the next frame: a fresh context has no history and holds no input.
    m_context.reset();
    m_inputRate = 0;
    m_inputFormat = -1;
    av_channel_layout_uninit(&m_inputLayout);
}

bool StereoResampler::configureFor(const AVFrame& frame)
{
    return configure(frame.sample_rate, frame.format, frame.ch_layout);
}

bool StereoResampler::configure(int sampleRate, int sampleFormat, const AVChannelLayout& inputLayout)
{
    // An unchanged format keeps the context and with it the filter history, so consecutive frames
    // join without a break.
    if (m_context && sampleRate == m_inputRate && sampleFormat == m_inputFormat
        && av_channel_layout_compare(&inputLayout, &m_inputLayout) == 0) {
        return true;
    }
    reset();
    const int channels = inputLayout.nb_channels;
    if (channels <= 0 || sampleRate <= 0 || sampleFormat < 0) {
        return false;
    }

    // Two channels of any order count as left and right; more without a known order get the
    // usual layout for their count, so the downmix knows which channel is which.
    AVChannelLayout layout{};
    if (channels == 1) {
        layout = AV_CHANNEL_LAYOUT_MONO;
    } else if (channels == 2) {
        layout = AV_CHANNEL_LAYOUT_STEREO;
    } else if (inputLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&layout, channels);
    } else if (av_channel_layout_copy(&layout, &inputLayout) < 0) {
        return false;
    }

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* context = nullptr;
    const int allocated = swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLT, m_outputRate, &layout,
        AVSampleFormat(sampleFormat), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    // Ownership is taken before the result is checked, so the early returns below cannot leak the
    // context.
    m_context.reset(context);
    if (allocated < 0 || !context) {
        return false;
    }
    // The filter length and the mono matrix must be set before swr_init(), which builds the
    // converter from them.
    if (m_filterLength > 0 && av_opt_set_int(context, "filter_size", m_filterLength, 0) < 0) {
        m_context.reset();
        return false;
    }
    if (channels == 1) {
        // The standard upmix lowers mono by 3 dB on each side; a mono file plays at its own level.
        const double bothSides[2] = {1.0, 1.0};
        if (swr_set_matrix(context, bothSides, 1) < 0) {
            return false;
        }
    }
    if (swr_init(context) < 0) {
        m_context.reset();
        return false;
    }
    // Recorded only once swr_init() has succeeded, so a format that failed is tried afresh on the
    // next call.
    m_inputRate = sampleRate;
    m_inputFormat = sampleFormat;
    // The layout is kept as the input gave it, not as replaced above, because the next call
    // compares its own input with this one.
    av_channel_layout_copy(&m_inputLayout, &inputLayout);
    // One entry per channel; convert() also uses the size as the channel count.
    m_inputPlanes.assign(static_cast<std::size_t>(channels), nullptr);
    return true;
}

bool StereoResampler::convert(const AVFrame& frame, int skip, int end, StereoFrameBuffer& out)
{
    if (!configureFor(frame)) {
        return false;
    }
    // For example, skip 100 and end 2000 on a frame of 1024 samples leave 924 to convert.
    const int count = std::min(end, frame.nb_samples) - skip;
    if (count <= 0) {
        return true;
    }
    const auto format = AVSampleFormat(frame.format);
    const int bytesPerSample = av_get_bytes_per_sample(format);
    if (av_sample_fmt_is_planar(format)) {
        for (std::size_t channel = 0; channel < m_inputPlanes.size(); ++channel) {
            m_inputPlanes[channel] = frame.extended_data[channel] + std::size_t(skip) * bytesPerSample;
        }
    } else {
        // Interleaved samples share one plane, so the offset covers all channels: skipping 100
        // frames of 16-bit stereo moves 100 * 2 * 2 = 400 bytes.
        m_inputPlanes[0] = frame.extended_data[0] + std::size_t(skip) * bytesPerSample * m_inputPlanes.size();
    }
    return drainInto(m_inputPlanes.data(), count, out);
}

bool StereoResampler::convert(const uint8_t* const* planes, int frames, const PlainFormat& format, StereoFrameBuffer& out)
{
    if (format.channels <= 0) {
        return false;
    }
    // A count without an order: configure() gives it the usual layout for its count.
    AVChannelLayout layout{};
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = format.channels;
    if (!configure(format.sampleRate, format.sampleFormat, layout)) {
        return false;
    }
    if (frames <= 0) {
        return true;
    }
    // An interleaved caller supplies a single pointer, so no more than one is read from it.
    const std::size_t planeCount = av_sample_fmt_is_planar(format.sampleFormat) ? m_inputPlanes.size() : 1;
    std::copy(planes, planes + planeCount, m_inputPlanes.begin());
    return drainInto(m_inputPlanes.data(), frames, out);
}

bool StereoResampler::appendSilence(std::int64_t count, StereoFrameBuffer& out)
{
    if (count <= 0) {
        return true;
    }
    // Without a context there is no filter state to continue, so zeros are written straight to the
    // buffer.
    if (!m_context) {
        const std::int64_t frames = av_rescale(count, m_outputRate, m_inputRate > 0 ? m_inputRate : m_outputRate);
        float* tail = out.prepareTail(frames);
        std::fill(tail, tail + 2 * frames, 0.0f);
        out.commit(frames);
        return true;
    }
    if (swr_inject_silence(m_context.get(), int(count)) < 0) {
        return false;
    }
    // An input of no samples (but not a null input, which would mean the end) takes out what the
    // injected silence produced.
    return drainInto(m_inputPlanes.data(), 0, out);
}

void StereoResampler::flush(StereoFrameBuffer& out)
{
    // The null input tells the converter that the audio has ended, so it releases the samples its
    // filter was holding back.
    if (m_context) {
        drainInto(nullptr, 0, out);
    }
}

bool StereoResampler::drainInto(const uint8_t* const* input, int inputCount, StereoFrameBuffer& out)
{
    // This is an upper bound for the output, used to reserve room; only the count swr_convert()
    // reports is committed.
    const int capacity = swr_get_out_samples(m_context.get(), inputCount);
    if (capacity < 0) {
        return false;
    }
    // Real input is passed on even when no output is expected, since the converter may need to
    // hold it for later.
    if (capacity == 0 && inputCount == 0) {
        return true;
    }
    auto* tail = reinterpret_cast<uint8_t*>(out.prepareTail(capacity));
    const int produced = swr_convert(m_context.get(), &tail, capacity, const_cast<const uint8_t**>(input), inputCount);
    if (produced < 0) {
        return false;
    }
    out.commit(produced);
    return true;
}

} // namespace kestovane
