#pragma once

#include <cstdint>

namespace kestovane::test {

// Counts heap allocations made on threads a test marks as audio threads, so a test can show that
// a real-time path allocates nothing. Linking kestovane_allocation_counter replaces the global
// operator new (every form) for the whole test program; unmarked threads allocate as usual.
//
//     const auto before = audioThreadAllocationCount();
//     { AudioThreadMark mark; queue.render(...); }       // on the thread that plays the audio
//     EXPECT_EQ(audioThreadAllocationCount(), before);
std::uint64_t audioThreadAllocationCount();

// Marks the constructing thread as an audio thread until destroyed (marks nest).
class AudioThreadMark {
public:
    AudioThreadMark();
    ~AudioThreadMark();
    AudioThreadMark(const AudioThreadMark&) = delete;
    AudioThreadMark& operator=(const AudioThreadMark&) = delete;
};

} // namespace kestovane::test
