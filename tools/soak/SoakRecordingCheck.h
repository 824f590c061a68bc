#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace kestovane::soak {

// Listens to the recording of the program output as it arrives and finds what a listener would
// notice: gaps (a stretch of digital silence longer than `gapFrames` inside programme that never
// falls silent) and clicks (a step between neighbouring samples far larger than the generated
// tones can make). Frames the record stream reports as lost count as silence.
//
// feed() runs on the capture thread; the figures can be read on any thread.
class SoakRecordingCheck {
public:
    static constexpr float kSilence = 0.001f;
    static constexpr float kClickStep = 0.25f;

    explicit SoakRecordingCheck(std::int64_t gapFrames) : m_gapFrames(gapFrames) {}

    // Frames from `firstFrame` on (frames since the recording began; a jump is lost audio).
    void feed(const float* interleaved, std::int64_t frames, std::int64_t firstFrame);
    // From now on nothing counts: the programme is over.
    void close() { m_closed.store(true); }

    // Frames since the programme was first heard.
    std::int64_t heardFrames() const { return m_heardFrames.load(); }
    bool started() const { return m_started.load(); }
    int gaps() const { return m_gaps.load(); }
    double longestGapSeconds(int rate) const { return double(m_longestGap.load()) / rate; }
    double silentSeconds(int rate) const { return double(m_silentInGaps.load()) / rate; }
    int clicks() const { return m_clicks.load(); }
    std::int64_t lostFrames() const { return m_lostFrames.load(); }
    // Where the first gaps began (frames since the programme was first heard) and how long they were.
    struct Gap {
        std::int64_t at = 0;
        std::int64_t frames = 0;
    };
    static constexpr int kGapsKept = 16;
    std::vector<Gap> firstGaps() const;

private:
    void silence(std::int64_t frames);
    void endSilentRun();

    const std::int64_t m_gapFrames;
    std::int64_t m_nextFrame = 0;
    std::int64_t m_silentRun = 0;
    float m_last[2] = {0.0f, 0.0f};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_started{false};
    std::atomic<std::int64_t> m_heardFrames{0};
    std::atomic<int> m_gaps{0};
    std::atomic<std::int64_t> m_longestGap{0};
    std::atomic<std::int64_t> m_silentInGaps{0};
    std::atomic<int> m_clicks{0};
    std::atomic<std::int64_t> m_lostFrames{0};
    Gap m_gapsKept[kGapsKept];
};

} // namespace kestovane::soak
