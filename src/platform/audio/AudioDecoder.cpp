#include "platform/audio/AudioDecoder.h"

#include "platform/audio/FfmpegAudioSource.h"
#include "platform/audio/StereoFrameBuffer.h"
#include "platform/audio/StereoResampler.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace kestovane {

namespace {

// Frames of output a rate conversion starts before a seek target, so the filter has settled on
// real audio by the first frame the caller gets.
constexpr std::int64_t kResamplerSettleFrames = 128;
// A stretch lost to damaged packets up to this long is filled with silence to keep later audio
// on its time; a longer jump is closed up instead.
constexpr double kLongestFilledGapSeconds = 10.0;
// Frames one step of decodeFile() asks for.
constexpr std::int64_t kDecodeFileChunkFrames = 1 << 16;
// decodeFile() reserves room for at most this much audio up front.
constexpr double kLongestReservedSeconds = 30.0 * 60.0;
// Times beyond this (about 31 years) are treated as "past the end" without overflowing.
constexpr double kLongestSeekSeconds = 1.0e9;

// Copies lent frames into interleaved stereo.
void copyInterleaved(const StereoFrameView& run, float* destination)
{
    if (run.step == 2 && run.right == run.left + 1) {
        std::memcpy(destination, run.left, sizeof(float) * 2 * std::size_t(run.frames));
        return;
    }
    for (std::int64_t i = 0; i < run.frames; ++i) {
        destination[2 * i] = run.left[i * run.step];
        destination[2 * i + 1] = run.right[i * run.step];
    }
}

// Frames [first, first + count) of a decoded frame of float samples with one or two channels.
StereoFrameView viewOf(const AVFrame& frame, std::int64_t first, std::int64_t count)
{
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = frame.format == AV_SAMPLE_FMT_FLTP;
    const int step = planar ? 1 : channels;
    const float* left = reinterpret_cast<const float*>(frame.extended_data[0]) + first * step;
    const float* right = left;
    if (channels == 2) {
        right = planar ? reinterpret_cast<const float*>(frame.extended_data[1]) + first : left + 1;
    }
    return {left, right, step, count};
}

std::int64_t floorDivide(std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}

} // namespace

struct AudioDecoder::State {
    explicit State(const std::atomic<bool>& cancelled)
        : source(cancelled)
    {
    }

    FfmpegAudioSource source;
    std::unique_ptr<StereoResampler> resampler;
    StereoFrameBuffer buffer;
    AudioStreamInfo info;

    // Output frame k stands for source time k × sourceRate / outputRate. Every gridSource source
    // frames and gridOutput output frames meet on the same instant; a rate conversion restarts
    // only on such an instant, so a seek gives the same samples as a continuous read.
    std::int64_t gridSource = 1;
    std::int64_t gridOutput = 1;

    std::int64_t bufferStart = 0; // output index of the buffer's first frame
    std::int64_t sourceNext = 0;  // source index of the next sample the converter takes
    std::int64_t position = 0;    // output index of the next frame a read returns
    bool finished = false;        // the source has nothing more to give
    AudioDecodeStatus finishStatus = AudioDecodeStatus::ok;

    bool resampling() const { return info.sampleRate != info.sourceSampleRate; }
    std::int64_t outputFrameAt(std::int64_t sourceFrame) const
    {
        return resampling() ? av_rescale(sourceFrame, info.sampleRate, info.sourceSampleRate) : sourceFrame;
    }
    bool atEnd() const { return finished && buffer.empty(); }

    // A read that takes decoded frames where they lie: where they go and how many it still takes.
    struct Lending {
        const StereoFrameConsumer& consume;
        std::int64_t wanted = 0;
        std::int64_t lent = 0;
    };

    // Float frames of one or two channels at the output rate need no conversion: the converter
    // would only copy them (mono to both sides at full level).
    bool needsNoConversion(const AVFrame& frame) const
    {
        const auto format = AVSampleFormat(frame.format);
        const int channels = frame.ch_layout.nb_channels;
        return !resampling() && (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT) && (channels == 1 || channels == 2);
    }

    // Such frames are lent as they are while nothing waits ahead of them in the buffer.
    bool canLend(const AVFrame& frame) const
    {
        return buffer.empty() && bufferStart == position && needsNoConversion(frame);
    }

    // Appends samples [skip, end) of a decoded frame to the buffer.
    bool append(const AVFrame& frame, std::int64_t skip, std::int64_t end)
    {
        if (!needsNoConversion(frame)) {
            return resampler->convert(frame, int(skip), int(end), buffer);
        }
        const std::int64_t count = end - skip;
        copyInterleaved(viewOf(frame, skip, count), buffer.prepareTail(count));
        buffer.commit(count);
        return true;
    }

    void advance(std::int64_t count)
    {
        bufferStart += count;
        position += count;
    }

    void finish(AudioDecodeStatus status)
    {
        finished = true;
        finishStatus = status;
    }

    // Decodes one frame into the buffer (or notes the end). With a lending read, what can be
    // lent goes straight to its consumer and only the rest of the frame into the buffer.
    void pump(Lending* lending = nullptr)
    {
        const FfmpegAudioSource::Decoded decoded = source.next();
        if (decoded.step != FfmpegAudioSource::Step::frame) {
            resampler->flush(buffer);
            if (buffer.empty() && sourceNext > decoded.startFrame) {
                // The audio ended before the frame a seek asked for: the end is where it ended.
                bufferStart = std::min(bufferStart, outputFrameAt(decoded.startFrame));
            }
            finish(decoded.status);
            return;
        }
        const AVFrame& frame = *decoded.frame;
        const std::int64_t start = decoded.startFrame;
        const std::int64_t gap = start - sourceNext;
        if (gap > 0) {
            if (gap <= std::int64_t(kLongestFilledGapSeconds * info.sourceSampleRate)) {
                resampler->appendSilence(gap, buffer);
            }
            sourceNext = start;
        }
        std::int64_t skip = sourceNext - start;
        if (skip >= decoded.frameCount) {
            return; // before the seek target, or audio already delivered
        }
        if (lending && canLend(frame)) {
            const std::int64_t count = std::min<std::int64_t>(decoded.frameCount - skip, lending->wanted - lending->lent);
            lending->consume(viewOf(frame, skip, count));
            lending->lent += count;
            advance(count);
            skip += count;
            sourceNext = start + skip;
            if (skip >= decoded.frameCount) {
                return;
            }
        }
        if (!append(frame, skip, decoded.frameCount)) {
            finish(AudioDecodeStatus::partial);
            return;
        }
        sourceNext = start + decoded.frameCount;
    }

    void dropBeforePosition()
    {
        if (bufferStart < position) {
            const std::int64_t count = std::min(buffer.frames(), position - bufferStart);
            buffer.drop(count);
            bufferStart += count;
        }
    }

    std::int64_t lendBuffered(const StereoFrameConsumer& consume, std::int64_t maxFrames)
    {
        dropBeforePosition();
        const std::int64_t count = std::min(buffer.frames(), maxFrames);
        if (count > 0) {
            consume({buffer.head(), buffer.head() + 1, 2, count});
            buffer.drop(count);
            advance(count);
        }
        return count;
    }

    // Restarts decoding so that the next frame delivered is output frame `target`.
    AudioDecodeStatus startAt(std::int64_t target)
    {
        target = std::max<std::int64_t>(target, 0);
        std::int64_t sourceStart = target;
        std::int64_t outputStart = target;
        if (resampling()) {
            const std::int64_t sourceRate = info.sourceSampleRate;
            const std::int64_t outputRate = info.sampleRate;
            const std::int64_t step = std::max<std::int64_t>(
                floorDivide(target * sourceRate - kResamplerSettleFrames * sourceRate, outputRate * gridSource), 0);
            sourceStart = step * gridSource;
            outputStart = step * gridOutput;
        }

        buffer.clear();
        resampler->reset();
        bufferStart = outputStart;
        sourceNext = sourceStart;
        position = target;
        finished = false;
        finishStatus = AudioDecodeStatus::ok;

        const AudioDecodeStatus status = source.seekBefore(sourceStart);
        if (status != AudioDecodeStatus::ok) {
            finish(status);
            return status;
        }
        for (;;) {
            dropBeforePosition();
            if (!buffer.empty() || finished) {
                break;
            }
            pump();
        }
        if (atEnd()) {
            position = std::min(position, bufferStart); // past the end: stay at the end
            return finishStatus;
        }
        return AudioDecodeStatus::ok;
    }
};

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() = default;

AudioDecodeStatus AudioDecoder::report(AudioDecodeStatus status)
{
    double covered = 0.0;
    if (m_state && m_state->info.sampleRate > 0) {
        covered = double(m_state->position) / m_state->info.sampleRate;
    }
    m_lastMessage = audioDecodeMessage(status, m_fileName, covered);
    return status;
}

AudioDecodeStatus AudioDecoder::open(const QString& path, int outputSampleRate)
{
    std::lock_guard lock(m_mutex);
    return openLocked(path, outputSampleRate);
}

AudioDecodeStatus AudioDecoder::open(const QUrl& url, int outputSampleRate)
{
    std::lock_guard lock(m_mutex);
    // A relative path would name a file of the working folder, a host a network share.
    if (!url.isLocalFile() || !url.host().isEmpty() || !url.path().startsWith(u'/')) {
        m_state.reset();
        m_fileName = url.toDisplayString(QUrl::RemoveUserInfo);
        return report(AudioDecodeStatus::notLocalFile);
    }
    return openLocked(url.toLocalFile(), outputSampleRate);
}

AudioDecodeStatus AudioDecoder::openLocked(const QString& path, int outputSampleRate)
{
    m_state.reset();
    m_cancelled.store(false);
    const QFileInfo file(path);
    m_fileName = file.fileName();
    if (outputSampleRate != 0 && (outputSampleRate < kMinimumSampleRate || outputSampleRate > kMaximumSampleRate)) {
        return report(AudioDecodeStatus::invalidArgument);
    }
    if (path.isEmpty() || !file.exists()) {
        return report(AudioDecodeStatus::fileNotFound);
    }
    if (!file.isFile() || !file.isReadable()) {
        return report(AudioDecodeStatus::unreadableFile);
    }
    if (file.size() == 0) {
        return report(AudioDecodeStatus::emptyFile);
    }

    auto state = std::make_unique<State>(m_cancelled);
    const AudioDecodeStatus status = state->source.open(file.absoluteFilePath());
    if (status != AudioDecodeStatus::ok) {
        return report(status);
    }
    AudioStreamInfo& info = state->info;
    info.sourceSampleRate = state->source.sampleRate();
    info.sourceChannels = state->source.channels();
    info.codecName = state->source.codecName();
    info.statedDurationSeconds = state->source.statedDurationSeconds();
    info.statedDurationIsExact = state->source.statedDurationIsExact();
    info.sampleRate = outputSampleRate != 0 ? outputSampleRate : info.sourceSampleRate;
    const int common = std::gcd(info.sourceSampleRate, info.sampleRate);
    state->gridSource = info.sourceSampleRate / common;
    state->gridOutput = info.sampleRate / common;
    state->resampler = std::make_unique<StereoResampler>(info.sampleRate);
    m_state = std::move(state);
    return report(AudioDecodeStatus::ok);
}

void AudioDecoder::close()
{
    std::lock_guard lock(m_mutex);
    m_state.reset();
}

bool AudioDecoder::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_state != nullptr;
}

QString AudioDecoder::lastMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_lastMessage;
}

AudioStreamInfo AudioDecoder::info() const
{
    std::lock_guard lock(m_mutex);
    return m_state ? m_state->info : AudioStreamInfo{};
}

std::int64_t AudioDecoder::position() const
{
    std::lock_guard lock(m_mutex);
    return m_state ? m_state->position : 0;
}

bool AudioDecoder::atEnd() const
{
    std::lock_guard lock(m_mutex);
    return !m_state || m_state->atEnd();
}

void AudioDecoder::cancel()
{
    m_cancelled.store(true);
}

AudioDecodeStatus AudioDecoder::seek(double seconds)
{
    std::lock_guard lock(m_mutex);
    if (!m_state) {
        return report(AudioDecodeStatus::notOpen);
    }
    if (!std::isfinite(seconds)) {
        return report(AudioDecodeStatus::invalidArgument);
    }
    const double clamped = std::clamp(seconds, 0.0, kLongestSeekSeconds);
    return seekLocked(std::llround(clamped * m_state->info.sampleRate));
}

AudioDecodeStatus AudioDecoder::seekToFrame(std::int64_t frame)
{
    std::lock_guard lock(m_mutex);
    if (!m_state) {
        return report(AudioDecodeStatus::notOpen);
    }
    const auto lastFrame = std::int64_t(kLongestSeekSeconds * m_state->info.sampleRate);
    return seekLocked(std::clamp<std::int64_t>(frame, 0, lastFrame));
}

AudioDecodeStatus AudioDecoder::seekLocked(std::int64_t frame)
{
    if (m_cancelled.load()) {
        return report(AudioDecodeStatus::cancelled);
    }
    return report(m_state->startAt(frame));
}

AudioReadResult AudioDecoder::readInto(float* interleaved, std::int64_t maxFrames)
{
    std::lock_guard lock(m_mutex);
    return readIntoLocked(interleaved, maxFrames);
}

AudioReadResult AudioDecoder::readIntoLocked(float* interleaved, std::int64_t maxFrames)
{
    std::int64_t written = 0;
    return readLocked(maxFrames, [&](const StereoFrameView& run) {
        copyInterleaved(run, interleaved + 2 * written);
        written += run.frames;
    });
}

AudioReadResult AudioDecoder::readEach(std::int64_t maxFrames, const StereoFrameConsumer& consume)
{
    std::lock_guard lock(m_mutex);
    return readLocked(maxFrames, consume);
}

AudioReadResult AudioDecoder::readLocked(std::int64_t maxFrames, const StereoFrameConsumer& consume)
{
    AudioReadResult result;
    if (!m_state) {
        result.status = report(AudioDecodeStatus::notOpen);
        result.message = m_lastMessage;
        result.endOfStream = true;
        return result;
    }
    State& state = *m_state;
    try {
        while (result.frames < maxFrames) {
            result.frames += state.lendBuffered(consume, maxFrames - result.frames);
            if (result.frames == maxFrames || state.finished) {
                break;
            }
            State::Lending lending{consume, maxFrames - result.frames};
            state.pump(&lending);
            result.frames += lending.lent;
        }
    } catch (const std::bad_alloc&) {
        state.buffer.clear();
        state.finish(AudioDecodeStatus::outOfMemory);
    }
    result.endOfStream = state.atEnd();
    result.status = result.endOfStream ? state.finishStatus : AudioDecodeStatus::ok;
    report(result.status);
    result.message = m_lastMessage;
    return result;
}

AudioBlock AudioDecoder::read(std::int64_t maxFrames)
{
    AudioBlock block;
    maxFrames = std::max<std::int64_t>(maxFrames, 0);
    std::lock_guard lock(m_mutex);
    if (m_state) {
        block.sampleRate = m_state->info.sampleRate;
        block.startFrame = m_state->position;
    }
    try {
        block.samples.resize(std::size_t(2 * maxFrames));
    } catch (const std::bad_alloc&) {
        block.status = report(AudioDecodeStatus::outOfMemory);
        block.message = m_lastMessage;
        return block;
    }
    const AudioReadResult result = readIntoLocked(block.samples.data(), maxFrames);
    block.samples.resize(std::size_t(2 * result.frames));
    block.status = result.status;
    block.message = result.message;
    block.endOfStream = result.endOfStream;
    return block;
}

AudioDuration AudioDecoder::countDuration()
{
    std::lock_guard lock(m_mutex);
    AudioDuration duration;
    if (!m_state) {
        duration.status = report(AudioDecodeStatus::notOpen);
        duration.message = m_lastMessage;
        return duration;
    }
    State& state = *m_state;
    duration.sampleRate = state.info.sampleRate;
    const std::int64_t returnTo = state.position;
    AudioDecodeStatus status = m_cancelled.load() ? AudioDecodeStatus::cancelled : state.startAt(0);
    if (status == AudioDecodeStatus::ok) {
        while (!state.finished) {
            state.position = state.bufferStart + state.buffer.frames();
            state.dropBeforePosition();
            state.pump();
        }
        duration.frames = state.bufferStart + state.buffer.frames();
        status = state.finishStatus;
    }
    duration.status = status;
    if (status != AudioDecodeStatus::cancelled) {
        state.startAt(returnTo);
    }
    m_lastMessage = audioDecodeMessage(status, m_fileName, duration.seconds());
    duration.message = m_lastMessage;
    return duration;
}

AudioDecodeResult AudioDecoder::decodeFile(const QString& path, const AudioDecodeRequest& request)
{
    AudioDecodeResult result;
    AudioDecoder decoder;
    const auto finishWith = [&](AudioDecodeStatus status) {
        result.status = status;
        result.message = decoder.lastMessage();
        return result;
    };
    AudioDecodeStatus status = decoder.open(path, request.sampleRate);
    if (status != AudioDecodeStatus::ok) {
        return finishWith(status);
    }
    result.info = decoder.info();
    result.sampleRate = result.info.sampleRate;
    const bool lengthValid = !request.lengthSeconds || std::isfinite(*request.lengthSeconds);
    if (!std::isfinite(request.startSeconds) || !lengthValid) {
        decoder.report(AudioDecodeStatus::invalidArgument);
        return finishWith(AudioDecodeStatus::invalidArgument);
    }
    if (request.startSeconds > 0.0) {
        status = decoder.seek(request.startSeconds);
        if (!deliversAudio(status)) {
            return finishWith(status);
        }
    }
    result.startFrame = decoder.position();

    const double rate = result.sampleRate;
    std::int64_t wanted = std::numeric_limits<std::int64_t>::max();
    // Room for what the file states (capped, in case its header exaggerates), so the samples are
    // rarely moved while they grow.
    std::int64_t expected = std::llround(
        std::clamp(result.info.statedDurationSeconds * rate - double(result.startFrame) + rate, 0.0, kLongestReservedSeconds * rate));
    if (request.lengthSeconds) {
        wanted = std::llround(std::clamp(*request.lengthSeconds, 0.0, kLongestSeekSeconds) * rate);
        expected = std::min(expected, wanted);
    }

    std::int64_t frames = 0;
    try {
        result.samples.reserve(std::size_t(2 * expected));
        while (frames < wanted && status == AudioDecodeStatus::ok) {
            const std::int64_t chunk = std::min(kDecodeFileChunkFrames, wanted - frames);
            result.samples.resize(std::size_t(2 * (frames + chunk)));
            const AudioReadResult read = decoder.readInto(result.samples.data() + 2 * frames, chunk);
            frames += read.frames;
            status = read.status;
            if (read.endOfStream) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result.samples = {};
        decoder.report(AudioDecodeStatus::outOfMemory);
        return finishWith(AudioDecodeStatus::outOfMemory);
    }
    result.samples.resize(std::size_t(2 * frames));
    result.endOfStream = decoder.atEnd();
    return finishWith(status);
}

} // namespace kestovane
