/*
 * Gives each source of the mix its own queue, filled by producers and drained by render().
 * Producers convert blocks to the mix format under a lock per source, which render() does not
 * take. Sources that follow the program clock are read through a resampler at the ratio of one
 * shared servo, which is told the queue's fill after each read; the others are read directly.
 */
#include "streaming/ProgramMixInlets.h"

#include "platform/audio/PcmBuffer.h"
#include "playout/ProgramAudioBuffer.h"

#include <algorithm>

namespace kestovane {

namespace {

BroadcastPCMQueue::FillSettings fillFor(ProgramMixInlets::Source source)
{
    switch (source) {
    case ProgramMixInlets::Source::deckA:
    case ProgramMixInlets::Source::deckB:
        return BroadcastPCMQueue::FillSettings::deck();
    case ProgramMixInlets::Source::overlay:
    case ProgramMixInlets::Source::secondOverlay:
        return BroadcastPCMQueue::FillSettings::overlay();
    case ProgramMixInlets::Source::microphone:
    case ProgramMixInlets::Source::secondMicrophone:
        return BroadcastPCMQueue::FillSettings::microphone();
    }
    // Reached only by a value outside the enumerators above.
    return BroadcastPCMQueue::FillSettings::deck();
}

} // namespace

ProgramMixInlets::ProgramMixInlets()
    : m_clockServo(int(PcmFormat::mix().sampleRate))
{
    // No source has an earlier block yet, so the first one with a timeline position starts afresh.
    m_programEnds.fill(ProgramAudioBuffer::kNoTimelineFrame);
    for (Source source : kSources) {
        m_queues[std::size_t(source)] = std::make_unique<BroadcastPCMQueue>(fillFor(source));
        m_converters[std::size_t(source)] = std::make_unique<BroadcastPCMConverterPool>(PcmFormat::mix());
    }
}

ProgramMixInlets::~ProgramMixInlets() = default;

// Labels match exactly, case included; an unknown or empty label goes to deck A rather than being
// dropped.
ProgramMixInlets::Source ProgramMixInlets::sourceForDeckLabel(const QString& deckLabel)
{
    if (deckLabel == QLatin1String("B")) {
        return Source::deckB;
    }
    if (deckLabel == QLatin1String("Overlay") || deckLabel == QLatin1String("O")) {
        return Source::overlay;
    }
    if (deckLabel == QLatin1String("Overlay 2")) {
        return Source::secondOverlay;
    }
    return Source::deckA;
}

ProgramMixInlets::Source ProgramMixInlets::sourceForMicrophone(CaptureMicrophone microphone)
{
    return microphone == CaptureMicrophone::second ? Source::secondMicrophone : Source::microphone;
}

void ProgramMixInlets::resetQueues()
{
    for (auto& queue : m_queues) {
        queue->reset();
    }
    // The resamplers are used by render() without a lock, so they are only flagged here and reset
    // at that source's next render. Release order after the queue resets means a render() that
    // sees the flag also sees what those resets wrote.
    for (auto& pending : m_resamplerResetPending) {
        pending.store(true, std::memory_order_release);
    }
}

void ProgramMixInlets::render(Source source, float* interleaved, int frames) noexcept
{
    BroadcastPCMQueue& sourceQueue = queue(source);
    if (!followsProgramClock(source)) {
        sourceQueue.renderInterleaved(interleaved, frames);
        return;
    }
    const auto index = std::size_t(source);
    TrimmedRateResampler& resampler = m_resamplers[index];
    // The plain load spares the usual block an atomic write. The exchange clears the flag, so a
    // request arriving after it is kept for the next block.
    if (m_resamplerResetPending[index].load(std::memory_order_acquire)
        && m_resamplerResetPending[index].exchange(false, std::memory_order_acquire)) {
        resampler.reset();
    }
    // Both tests are needed: a queue that has stopped may have left its last frames in the
    // resampler, and bypassing it then would cut them off.
    if (!sourceQueue.snapshot().isPrimed && resampler.holdsOnlySilence()) {
        // An idle queue plays silence until it primes: read as it is, at no cost.
        resampler.reset();
        sourceQueue.renderInterleaved(interleaved, frames);
    } else {
        // The resampler decides how much input it pulls: at a ratio of 1.0001, 10000 mix frames
        // take about 10001 queue frames.
        resampler.process(interleaved, frames, m_clockServo.ratio(),
            [&sourceQueue](float* input, int inputFrames) { sourceQueue.renderInterleaved(input, inputFrames); });
    }
    // Taken again because the read has changed the fill. The servo's answer affects later reads,
    // as this one has already used ratio(). A queue no longer primed counts as not playing and
    // loses its reference.
    const BroadcastPCMQueue::Snapshot fill = sourceQueue.snapshot();
    m_clockServo.observe(int(index), fill.isPrimed, fill.bufferedFrames, frames);
}

void ProgramMixInlets::write(Source source, const PcmBuffer& buffer)
{
    if (buffer.frameLength() <= 0) {
        return;
    }
    // Held across conversion and write, so two producers of one source cannot share its converter
    // at once or queue blocks out of order.
    std::lock_guard producer(m_producerLocks[std::size_t(source)]);
    BroadcastPCMConverterPool& pool = converter(source);
    if (audioFormatsMatch(buffer.format(), pool.targetFormat())) {
        queue(source).write(buffer);
        return;
    }
    // A null result means nothing is queued for this block.
    if (std::unique_ptr<PcmBuffer> converted = pool.convert(buffer)) {
        queue(source).write(*converted);
    }
}

void ProgramMixInlets::receiveProgramBuffer(const ProgramAudioBuffer& buffer, const QString& deckLabel)
{
    if (buffer.frameLength() <= 0) {
        return;
    }
    const Source source = sourceForDeckLabel(deckLabel);
    const AudioFormat format = buffer.format();
    std::lock_guard producer(m_producerLocks[std::size_t(source)]);
    // Noted before conversion because timeline positions count the block's own frames, which a
    // change of sample rate would alter. The lock also guards the recorded end.
    const BroadcastPCMQueue::SourceRun run = noteProgramBlock(source, buffer);
    if (std::unique_ptr<PcmBuffer> converted = converter(source).convertInterleaved(
            buffer.samples().data(), buffer.frameLength(), format.channels, double(format.sampleRate))) {
        queue(source).write(*converted, run);
    }
}

// A block goes on from its deck's previous ones when it starts where they ended, or within them
// (a player that leaves its deck still sounding delivers beside the one that took it): the
// program device played the deck's audio without a break.
BroadcastPCMQueue::SourceRun ProgramMixInlets::noteProgramBlock(Source source, const ProgramAudioBuffer& buffer)
{
    std::int64_t& end = m_programEnds[std::size_t(source)];
    const std::int64_t start = buffer.timelineFrame();
    if (start == ProgramAudioBuffer::kNoTimelineFrame) {
        // Without a position nothing can be joined, so the end is forgotten and the next block
        // starts afresh too.
        end = ProgramAudioBuffer::kNoTimelineFrame;
        return BroadcastPCMQueue::SourceRun::startsAfresh;
    }
    const std::int64_t blockEnd = start + buffer.frameLength();
    // With the end at 1000, 480-frame blocks at 1000 or 600 continue, the latter reaching 1080.
    // One at 1100 leaves a gap and one at 400 stops at 880, short of the end, so both start afresh
    // and the end moves to theirs.
    const bool continues = end != ProgramAudioBuffer::kNoTimelineFrame && start <= end && blockEnd >= end;
    end = continues ? std::max(end, blockEnd) : blockEnd;
    return continues ? BroadcastPCMQueue::SourceRun::continues : BroadcastPCMQueue::SourceRun::startsAfresh;
}

std::int64_t ProgramMixInlets::programLackedFrames() const
{
    std::int64_t lacked = 0;
    // Microphones are left out. The queues are read one after another, so the sum is not a
    // snapshot of a single instant while audio runs.
    for (const Source source : {Source::deckA, Source::deckB, Source::overlay, Source::secondOverlay}) {
        lacked += queue(source).lackedFrames();
    }
    return lacked;
}

void ProgramMixInlets::receiveMicrophoneBuffer(const PcmBuffer& buffer, CaptureMicrophone microphone)
{
    write(sourceForMicrophone(microphone), buffer);
}

} // namespace kestovane
