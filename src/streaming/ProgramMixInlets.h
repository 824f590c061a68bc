#pragma once

#include "microphone/MicrophoneCaptureSink.h"
#include "platform/audio/BroadcastPCMConverterPool.h"
#include "playout/PlayoutProgramCaptureSink.h"
#include "streaming/BroadcastPCMQueue.h"
#include "streaming/ProgramClockServo.h"
#include "streaming/TrimmedRateResampler.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kestovane {

class PcmBuffer;

// Where the program's sources enter the streaming mix: one jitter queue and one converter per
// source (deck A, deck B, each of the overlay player's two voices, and each microphone on a queue
// of its own, so that two overlays or two presenters are summed by the mix instead of taking
// turns in one queue).
//
// This is the object the streaming service registers with the playout engine's program capture
// and with the microphone's capture sinks. Both hold it weakly and call it on their own delivery
// threads; it holds no reference back to the service, so a late delivery is always safe.
//
// The decks and the overlay come at the pace the program device plays them; the mix reads their
// queues through a resampler whose rate a servo trims from their fill (ProgramClockServo), so that
// the mix follows the program device's clock. The microphones' queues follow their capture
// devices' clocks and drain their own backlog: they are read as they are.
//
// Threads: receive...() on the producers' threads, render() on the mix's audio thread,
// resetQueues() on the main thread. A queue takes one producer at a time, and two taps may deliver
// for one deck label at once (a player that leaves its deck while still sounding), so each source
// has a producer lock, taken around its conversion and write; the audio thread never takes it.
class ProgramMixInlets final : public PlayoutProgramCaptureSink, public MicrophoneCaptureSink {
public:
    enum class Source { deckA, deckB, overlay, secondOverlay, microphone, secondMicrophone };
    static constexpr int kSourceCount = 6;
    static constexpr std::array<Source, kSourceCount> kSources = {Source::deckA, Source::deckB, Source::overlay,
        Source::secondOverlay, Source::microphone, Source::secondMicrophone};

    ProgramMixInlets();
    ~ProgramMixInlets() override;

    // "B" is deck B; "Overlay" and "O" the overlay; "Overlay 2" the overlay's second voice; "A"
    // and any other label deck A.
    static Source sourceForDeckLabel(const QString& deckLabel);
    static Source sourceForMicrophone(CaptureMicrophone microphone);

    BroadcastPCMQueue& queue(Source source) { return *m_queues[std::size_t(source)]; }
    const BroadcastPCMQueue& queue(Source source) const { return *m_queues[std::size_t(source)]; }
    BroadcastPCMConverterPool& converter(Source source) { return *m_converters[std::size_t(source)]; }

    // Every queue empty and unprimed, and the resamplers start afresh at their next render.
    void resetQueues();

    // Audio thread: `frames` interleaved stereo frames of `source` for the mix, the decks' and the
    // overlay's at the program device's clock.
    void render(Source source, float* interleaved, int frames) noexcept;
    ProgramClockServo& clockServo() { return m_clockServo; }
    static bool followsProgramClock(Source source) { return std::size_t(source) < kProgramSourceCount; }

    // A block of `source`: a buffer in the mix format is queued as it is; any other is converted
    // first (dropped when it cannot be); a block of 0 frames changes nothing.
    void write(Source source, const PcmBuffer& buffer);

    // A deck's or the overlay's block; it continues its source's run when its place on the
    // program's timeline follows on from the blocks before it.
    void receiveProgramBuffer(const ProgramAudioBuffer& buffer, const QString& deckLabel) override;
    void receiveMicrophoneBuffer(const PcmBuffer& buffer, CaptureMicrophone microphone) override;

    // Frames of the decks and the overlay that the mix rendered silent while the program device
    // played them on (their queues ran dry), since the inlets were made. Any thread.
    std::int64_t programLackedFrames() const;

private:
    // The decks and the overlay's two voices lead the list of sources.
    static constexpr std::size_t kProgramSourceCount = 4;
    static_assert(ProgramClockServo::kMaximumSources >= int(kProgramSourceCount));

    BroadcastPCMQueue::SourceRun noteProgramBlock(Source source, const ProgramAudioBuffer& buffer);

    std::array<std::unique_ptr<BroadcastPCMQueue>, kSourceCount> m_queues;
    std::array<std::unique_ptr<BroadcastPCMConverterPool>, kSourceCount> m_converters;
    std::array<std::mutex, kSourceCount> m_producerLocks;
    // Under the source's producer lock: where its last program block ended on the timeline.
    std::array<std::int64_t, kSourceCount> m_programEnds;
    ProgramClockServo m_clockServo;
    // Audio thread only, but for the requests to start afresh.
    std::array<TrimmedRateResampler, kProgramSourceCount> m_resamplers;
    std::array<std::atomic<bool>, kProgramSourceCount> m_resamplerResetPending{};
};

} // namespace kestovane
