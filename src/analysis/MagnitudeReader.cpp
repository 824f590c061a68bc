#include "analysis/MagnitudeReader.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/Bookmarks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestovane {

namespace {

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

double atLeast(double value, double lowest)
{
    return std::isnan(value) ? lowest : std::max(value, lowest);
}

// Magnitudes on their way to a collector, gathered into full blocks: the collector then folds
// whole groups of buckets instead of a part-filled bucket at each end of every decoded frame.
class MagnitudeStaging {
public:
    MagnitudeStaging(MagnitudeSampleCollector& collector, double magnitudeRate)
        : m_collector(&collector)
        , m_magnitudeRate(magnitudeRate)
    {
    }
    // Room for up to `wanted` magnitudes; `wanted` becomes what fits.
    float* room(std::int64_t& wanted)
    {
        wanted = std::min<std::int64_t>(wanted, std::int64_t(m_block.size()) - m_filled);
        return m_block.data() + m_filled;
    }
    void commit(std::int64_t count)
    {
        m_filled += count;
        if (m_filled == std::int64_t(m_block.size())) {
            flush();
        }
    }
    void flush()
    {
        m_collector->addEach(m_filled, m_magnitudeRate, MagnitudeRun{m_block.data()});
        m_filled = 0;
    }

private:
    MagnitudeSampleCollector* m_collector;
    double m_magnitudeRate;
    std::array<float, kStereoMagnitudeBlock> m_block;
    std::int64_t m_filled = 0;
};

double magnitudeRateOf(double sampleRate, int stride)
{
    return atLeast(sampleRate / stride, 1.0);
}

void consumeStereoFrames(const StereoFrameView& run, MagnitudeStaging& staging, int stride);

// Decodes from the decoder's position, up to the largest maxFrames of the sinks or to the end of
// the audio, and feeds every sink the frames within its own maxFrames: one decoding serves windows
// that start at the same frame. The decoded audio is looked at where the decoder lends it, never
// copied.
DecodedSpan decodeInto(AudioDecoder& decoder, std::initializer_list<MagnitudeSink> sinks, int stride)
{
    const double sampleRate = decoder.info().sampleRate;
    std::int64_t maxFrames = 0;
    for (const MagnitudeSink& sink : sinks) {
        maxFrames = std::max(maxFrames, sink.maxFrames);
    }
    std::vector<MagnitudeStaging> staging;
    for (const MagnitudeSink& sink : sinks) {
        staging.emplace_back(*sink.collector, magnitudeRateOf(sampleRate, stride));
    }
    DecodedSpan span;
    const AudioReadResult read = decoder.readEach(maxFrames, [&](const StereoFrameView& run) {
        // Every stride-th frame counted from the start of the read, across the runs.
        const std::int64_t offset = (stride - span.frames % stride) % stride;
        for (std::size_t i = 0; i < sinks.size(); ++i) {
            const std::int64_t frames = std::min(run.frames, sinks.begin()[i].maxFrames - span.frames) - offset;
            if (frames > 0) {
                const StereoFrameView taken{run.left + offset * run.step, run.right + offset * run.step, run.step, frames};
                consumeStereoFrames(taken, staging[i], stride);
            }
        }
        span.frames += run.frames;
    });
    for (MagnitudeStaging& sinkStaging : staging) {
        sinkStaging.flush();
    }
    // A file that fails part-way ends here too, with what was decoded before the failure.
    span.reachedEnd = read.endOfStream || read.frames < maxFrames;
    return span;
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

// The magnitudes of every stride-th frame of stereo: the mean of both channels' absolute values,
// where not finite (infinite or NaN, which fails the comparison too) counts as silence.
// Branch-free, so the compiler vectorises it when the step and the stride are constants.
template <int Step, int Stride = 0>
#if defined(__GNUC__) && !defined(__clang__)
// GCC's cheapest vectoriser cost model (its -O2 default) leaves out loads with a stride.
__attribute__((optimize("vect-cost-model=dynamic")))
#endif
KESTOVANE_WIDE_VECTOR_CLONES
void stereoMagnitudes(const float* __restrict left, const float* __restrict right, std::int64_t count,
    float* __restrict magnitudes, int stride = Stride)
{
    const std::int64_t apart = std::int64_t(Step) * (Stride > 0 ? Stride : stride);
    for (std::int64_t i = 0; i < count; ++i) {
        const float magnitude = (std::abs(left[i * apart]) + std::abs(right[i * apart])) * 0.5f;
        magnitudes[i] = magnitude <= std::numeric_limits<float>::max() ? magnitude : 0.0f;
    }
}

template <int Step>
void stereoMagnitudesWithStride(const StereoFrameView& run, std::int64_t first, std::int64_t count, float* magnitudes, int stride)
{
    const std::int64_t at = first * Step * stride;
    switch (stride) {
    case kWindowStride: stereoMagnitudes<Step, kWindowStride>(run.left + at, run.right + at, count, magnitudes); break;
    case kWholeFileStride: stereoMagnitudes<Step, kWholeFileStride>(run.left + at, run.right + at, count, magnitudes); break;
    default: stereoMagnitudes<Step>(run.left + at, run.right + at, count, magnitudes, stride); break;
    }
}

// Stages the magnitudes of every stride-th frame of a run, counted from its first frame. They are
// worked out a block at a time in a loop without branches the compiler can vectorise.
void consumeStereoFrames(const StereoFrameView& run, MagnitudeStaging& staging, int stride)
{
    const std::int64_t count = run.frames > 0 ? (run.frames + stride - 1) / stride : 0;
    for (std::int64_t first = 0; first < count;) {
        std::int64_t blockCount = count - first;
        float* block = staging.room(blockCount);
        switch (run.step) {
        case 1: stereoMagnitudesWithStride<1>(run, first, blockCount, block, stride); break;
        case 2: stereoMagnitudesWithStride<2>(run, first, blockCount, block, stride); break;
        default: {
            const float* left = run.left + first * run.step * stride;
            const float* right = run.right + first * run.step * stride;
            stereoMagnitudes<1>(left, right, blockCount, block, run.step * stride);
            break;
        }
        }
        staging.commit(blockCount);
        first += blockCount;
    }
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
        MagnitudeStaging staging(collector, magnitudeRate);
        consumeStereoFrames({samples, samples + 1, 2, buffer.frames}, staging, stride);
        staging.flush();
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
