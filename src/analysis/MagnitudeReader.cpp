#include "analysis/MagnitudeReader.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/Bookmarks.h"

#include <algorithm>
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

struct DecodedSpan {
    std::int64_t frames = 0;
    bool reachedEnd = false;
};

constexpr std::int64_t kToTheEnd = std::numeric_limits<std::int64_t>::max();

// Decodes from the decoder's position, up to maxFrames or to the end of the audio, and feeds every
// chunk to the collector. No decoded audio outlives its chunk.
DecodedSpan decodeInto(AudioDecoder& decoder, std::int64_t maxFrames, MagnitudeSampleCollector& collector, int stride)
{
    const double sampleRate = decoder.info().sampleRate;
    std::vector<float> chunk(std::size_t(2 * kChunkFrames));
    DecodedSpan span;
    for (;;) {
        const std::int64_t wanted = std::min(kChunkFrames, maxFrames - span.frames);
        if (wanted <= 0) {
            return span;
        }
        const AudioReadResult read = decoder.readInto(chunk.data(), wanted);
        consumeSampleBuffer({chunk.data(), read.frames, 2, sampleRate}, collector, stride);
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
        // The decoder always delivers stereo: the common case gets its own loop.
        collector.addEach(count, magnitudeRate, [&](std::int64_t i) {
            const float* frame = samples + 2 * i * stride;
            return finite((std::abs(frame[0]) + std::abs(frame[1])) * 0.5f);
        });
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

    const DecodedSpan span = decodeInto(*m_decoder, kToTheEnd, collector, kWholeFileStride);
    MagnitudeSamples result;
    result.samples = collector.finishSamples();
    if (result.samples.empty()) {
        return std::nullopt;
    }
    result.duration = double(span.frames) / m_decoder->info().sampleRate;
    return result;
}

std::optional<MagnitudeWindow> MagnitudeReader::readWindow(double start, double length)
{
    if (!m_decoder) {
        return std::nullopt;
    }
    const double stated = m_statedDuration;
    const double windowStart = std::min(atLeast(start, 0.0), stated);
    const double readLength =
        std::min(atLeast(stated - windowStart, kShortestWindowSeconds), atLeast(length, kShortestWindowSeconds));
    // A stated length can be an estimate (a VBR MP3 without a header) or wrong (a cut-off file):
    // a window that reaches it reads on to wherever the audio really ends.
    const bool readsToEnd = windowStart + readLength >= stated - kStatedEndToleranceSeconds;

    const double sampleRate = m_decoder->info().sampleRate;
    if (!moveTo(*m_decoder, std::llround(windowStart * sampleRate))) {
        return std::nullopt;
    }
    const std::int64_t limit = magnitudeSampleLimit(kWindowLowerLimit, kWindowUpperLimit, readLength, kWindowSamplesPerSecond);
    MagnitudeSampleCollector collector(readLength, limit);
    collector.reserve(std::min(limit, kMostSamplesReservedUpFront));

    const std::int64_t maxFrames = readsToEnd ? kToTheEnd : std::llround(readLength * sampleRate);
    const DecodedSpan span = decodeInto(*m_decoder, maxFrames, collector, kWindowStride);
    MagnitudeWindow window;
    window.samples = collector.finishSamples();
    if (window.samples.empty()) {
        return std::nullopt;
    }
    window.windowStart = windowStart;
    window.windowLength = double(span.frames) / sampleRate;
    window.reachedEnd = span.reachedEnd;
    window.duration = span.reachedEnd ? windowStart + window.windowLength : stated;
    return window;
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
