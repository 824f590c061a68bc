#include "analysis/MagnitudeReader.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/Bookmarks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestovane {

namespace {

// A multiple of both strides, so the stride pattern runs on unbroken from one chunk to the next.
constexpr std::int64_t kChunkFrames = 4096;
constexpr std::int64_t kMostSamplesReservedUpFront = 65536;
constexpr double kShortestWindowSeconds = 0.05;
// A window ending this close to the stated end counts as reaching it.
constexpr double kStatedEndToleranceSeconds = 1.0e-6;

constexpr std::int64_t kWholeFileLowerLimit = 8000;
constexpr std::int64_t kWholeFileUpperLimit = 96000;
constexpr double kWholeFileSamplesPerSecond = 240.0;
constexpr std::int64_t kWindowLowerLimit = 4096;
constexpr std::int64_t kWindowUpperLimit = 64000;
constexpr double kWindowSamplesPerSecond = 700.0;

constexpr std::int64_t kToTheEnd = std::numeric_limits<std::int64_t>::max();
// Stereo magnitudes worked out at a time before they are folded.
constexpr std::size_t kStereoMagnitudeBlock = 1024;

// Where one read's magnitudes go: a collector and the most frames it takes.
struct MagnitudeSink {
    MagnitudeSampleCollector* collector = nullptr;
    std::int64_t maxFrames = 0;
};

// Decodes from the decoder's position, up to the largest maxFrames of the sinks or to the end of
// the audio, and feeds every sink the part of each chunk within its own maxFrames: one decoding
// serves windows that start at the same frame. No decoded audio outlives its chunk.
DecodedSpan decodeInto(AudioDecoder& decoder, std::initializer_list<MagnitudeSink> sinks, int stride)
{
    const double sampleRate = decoder.info().sampleRate;
    std::int64_t maxFrames = 0;
    for (const MagnitudeSink& sink : sinks) {
        maxFrames = std::max(maxFrames, sink.maxFrames);
    }
    std::vector<float> chunk(std::size_t(2 * kChunkFrames));
    DecodedSpan span;
    for (;;) {
        const std::int64_t wanted = std::min(kChunkFrames, maxFrames - span.frames);
        if (wanted <= 0) {
            return span;
        }
        const AudioReadResult read = decoder.readInto(chunk.data(), wanted);
        for (const MagnitudeSink& sink : sinks) {
            const std::int64_t frames = std::min(read.frames, sink.maxFrames - span.frames);
            consumeSampleBuffer({chunk.data(), frames, 2, sampleRate}, *sink.collector, stride);
        }
        span.frames += read.frames;
        // A file that fails part-way ends here too, with what was decoded before the failure.
        if (read.endOfStream || read.frames == 0) {
            span.reachedEnd = true;
            return span;
        }
    }
}

// The length the open file states, when it is one a read can be planned on.
std::optional<double> statedDuration(const AudioDecoder& decoder)
{
    const double stated = decoder.info().statedDurationSeconds;
    if (stated > 0.0 && std::isfinite(stated) && decoder.info().sampleRate > 0) {
        return stated;
    }
    return std::nullopt;
}

// Moves to a frame unless the decoder is already there (a fresh decoder is on frame 0).
bool moveTo(AudioDecoder& decoder, std::int64_t frame)
{
    return decoder.position() == frame || deliversAudio(decoder.seekToFrame(frame));
}

// The magnitudes of every stride-th frame of interleaved stereo: the mean of both channels'
// absolute values, where not finite (infinite or NaN, which fails the comparison too) counts as
// silence. Branch-free, so the compiler vectorises it when the stride is a constant.
template <int Stride = 0>
#if defined(__GNUC__) && !defined(__clang__)
// GCC's cheapest vectoriser cost model (its -O2 default) leaves out loads with a stride.
__attribute__((optimize("vect-cost-model=dynamic")))
#endif
void stereoMagnitudes(const float* frames, std::int64_t count, float* magnitudes, int stride = Stride)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const float* frame = frames + 2 * i * (Stride > 0 ? Stride : stride);
        const float magnitude = (std::abs(frame[0]) + std::abs(frame[1])) * 0.5f;
        magnitudes[i] = magnitude <= std::numeric_limits<float>::max() ? magnitude : 0.0f;
    }
}

double atLeast(double value, double lowest)
{
    return std::isnan(value) ? lowest : std::max(value, lowest);
}

} // namespace

std::int64_t magnitudeSampleLimit(std::int64_t lower, std::int64_t upper, double duration, double perSecond)
{
    if (!(duration > 0.0) || !std::isfinite(duration)) {
        return lower;
    }
    const double wanted = std::ceil(duration * perSecond);
    if (!(wanted >= double(lower))) {
        return lower;
    }
    return wanted >= double(upper) ? upper : std::int64_t(wanted);
}

void consumeSampleBuffer(const DecodedSampleBuffer& buffer, MagnitudeSampleCollector& collector, int stride)
{
    if (!buffer.samples || buffer.frames <= 0) {
        return;
    }
    stride = std::max(stride, 1);
    const int channels = std::max(buffer.channels, 1);
    const double magnitudeRate = atLeast(buffer.sampleRate / stride, 1.0);
    const float* samples = buffer.samples;
    const std::int64_t count = (buffer.frames + stride - 1) / stride;
    const auto finite = [](float magnitude) { return std::isfinite(magnitude) ? magnitude : 0.0f; };
    if (channels == 2) {
        // The decoder always delivers stereo: the common case works out a block of magnitudes in a
        // loop without branches the compiler can vectorise, then folds the block.
        std::array<float, kStereoMagnitudeBlock> block;
        for (std::int64_t first = 0; first < count; first += kStereoMagnitudeBlock) {
            const std::int64_t blockCount = std::min<std::int64_t>(kStereoMagnitudeBlock, count - first);
            const float* frames = samples + 2 * first * stride;
            switch (stride) {
            case kWindowStride: stereoMagnitudes<kWindowStride>(frames, blockCount, block.data()); break;
            case kWholeFileStride: stereoMagnitudes<kWholeFileStride>(frames, blockCount, block.data()); break;
            default: stereoMagnitudes(frames, blockCount, block.data(), stride); break;
            }
            collector.addEach(blockCount, magnitudeRate, MagnitudeRun{block.data()});
        }
        return;
    }
    collector.addEach(count, magnitudeRate, [&](std::int64_t i) {
        const float* frame = samples + i * stride * channels;
        float magnitude = 0.0f;
        for (int channel = 0; channel < channels; ++channel) {
            magnitude += std::abs(frame[channel]);
        }
        return finite(magnitude / float(channels));
    });
}

MagnitudeReader::MagnitudeReader() = default;

MagnitudeReader::~MagnitudeReader()
{
    endAccess();
}

void MagnitudeReader::endAccess()
{
    m_decoder.reset();
    if (m_accessGranted) {
        Bookmarks::stopAccessingSecurityScopedResource(m_url);
        m_accessGranted = false;
    }
}

bool MagnitudeReader::open(const QUrl& fileUrl)
{
    endAccess();
    m_url = fileUrl;
    m_accessGranted = Bookmarks::startAccessingSecurityScopedResource(fileUrl);
    auto decoder = std::make_unique<AudioDecoder>();
    if (decoder->open(fileUrl) != AudioDecodeStatus::ok) {
        return false;
    }
    const std::optional<double> stated = statedDuration(*decoder);
    if (!stated) {
        return false;
    }
    m_decoder = std::move(decoder);
    m_statedDuration = *stated;
    return true;
}

std::optional<MagnitudeSamples> MagnitudeReader::readSamples()
{
    if (!m_decoder || !moveTo(*m_decoder, 0)) {
        return std::nullopt;
    }
    const std::int64_t limit =
        magnitudeSampleLimit(kWholeFileLowerLimit, kWholeFileUpperLimit, m_statedDuration, kWholeFileSamplesPerSecond);
    MagnitudeSampleCollector collector(m_statedDuration, limit);
    collector.reserve(std::min(limit, kMostSamplesReservedUpFront));

    const DecodedSpan span = decodeInto(*m_decoder, {{&collector, kToTheEnd}}, kWholeFileStride);
    MagnitudeSamples result;
    result.samples = collector.finishSamples();
    if (result.samples.empty()) {
        return std::nullopt;
    }
    result.duration = double(span.frames) / m_decoder->info().sampleRate;
    m_statedDuration = result.duration;
    return result;
}

MagnitudeReader::WindowPlan MagnitudeReader::planWindow(double start, double length) const
{
    const double stated = m_statedDuration;
    WindowPlan plan;
    plan.windowStart = std::min(atLeast(start, 0.0), stated);
    plan.readLength =
        std::min(atLeast(stated - plan.windowStart, kShortestWindowSeconds), atLeast(length, kShortestWindowSeconds));
    // A stated length can be an estimate (a VBR MP3 without a header) or wrong (a cut-off file):
    // a window that reaches it reads on to wherever the audio really ends.
    const bool readsToEnd = plan.windowStart + plan.readLength >= stated - kStatedEndToleranceSeconds;
    plan.maxFrames = readsToEnd ? kToTheEnd : std::llround(plan.readLength * m_decoder->info().sampleRate);
    plan.sampleLimit = magnitudeSampleLimit(kWindowLowerLimit, kWindowUpperLimit, plan.readLength, kWindowSamplesPerSecond);
    return plan;
}

std::optional<MagnitudeWindow> MagnitudeReader::finishWindow(
    const WindowPlan& plan, MagnitudeSampleCollector& collector, const DecodedSpan& span)
{
    MagnitudeWindow window;
    window.samples = collector.finishSamples();
    if (window.samples.empty()) {
        return std::nullopt;
    }
    const double sampleRate = m_decoder->info().sampleRate;
    window.windowStart = plan.windowStart;
    window.windowLength = double(std::min(span.frames, plan.maxFrames)) / sampleRate;
    window.reachedEnd = span.reachedEnd && span.frames <= plan.maxFrames;
    if (window.reachedEnd) {
        // From here on every read plans on the length decoded, not on the one the file states.
        m_statedDuration = window.windowStart + window.windowLength;
    }
    window.duration = m_statedDuration;
    return window;
}

std::optional<MagnitudeWindow> MagnitudeReader::readWindow(double start, double length)
{
    if (!m_decoder) {
        return std::nullopt;
    }
    const WindowPlan plan = planWindow(start, length);
    if (!moveTo(*m_decoder, std::llround(plan.windowStart * m_decoder->info().sampleRate))) {
        return std::nullopt;
    }
    MagnitudeSampleCollector collector(plan.readLength, plan.sampleLimit);
    collector.reserve(std::min(plan.sampleLimit, kMostSamplesReservedUpFront));
    const DecodedSpan span = decodeInto(*m_decoder, {{&collector, plan.maxFrames}}, kWindowStride);
    return finishWindow(plan, collector, span);
}

std::optional<MagnitudeReader::TwoWindows> MagnitudeReader::readWindowsFromStart(double firstLength, double secondLength)
{
    if (!m_decoder || !moveTo(*m_decoder, 0)) {
        return std::nullopt;
    }
    const WindowPlan firstPlan = planWindow(0.0, firstLength);
    const WindowPlan secondPlan = planWindow(0.0, secondLength);
    if (firstPlan.maxFrames == secondPlan.maxFrames && firstPlan.readLength == secondPlan.readLength) {
        // Both windows are the whole of a short file: the same samples.
        std::optional<MagnitudeWindow> window = readWindow(0.0, firstLength);
        if (!window) {
            return std::nullopt;
        }
        return TwoWindows{*window, *window};
    }
    MagnitudeSampleCollector first(firstPlan.readLength, firstPlan.sampleLimit);
    MagnitudeSampleCollector second(secondPlan.readLength, secondPlan.sampleLimit);
    first.reserve(std::min(firstPlan.sampleLimit, kMostSamplesReservedUpFront));
    second.reserve(std::min(secondPlan.sampleLimit, kMostSamplesReservedUpFront));
    const DecodedSpan span =
        decodeInto(*m_decoder, {{&first, firstPlan.maxFrames}, {&second, secondPlan.maxFrames}}, kWindowStride);
    std::optional<MagnitudeWindow> firstWindow = finishWindow(firstPlan, first, span);
    std::optional<MagnitudeWindow> secondWindow = finishWindow(secondPlan, second, span);
    if (!firstWindow || !secondWindow) {
        return std::nullopt;
    }
    firstWindow->duration = secondWindow->duration; // the first may end before the end was known
    return TwoWindows{std::move(*firstWindow), std::move(*secondWindow)};
}

std::optional<MagnitudeSamples> readMagnitudeSamples(const QUrl& fileUrl)
{
    MagnitudeReader reader;
    return reader.open(fileUrl) ? reader.readSamples() : std::nullopt;
}

std::optional<MagnitudeWindow> readMagnitudeWindow(const QUrl& fileUrl, double start, double length)
{
    MagnitudeReader reader;
    return reader.open(fileUrl) ? reader.readWindow(start, length) : std::nullopt;
}

} // namespace kestovane
