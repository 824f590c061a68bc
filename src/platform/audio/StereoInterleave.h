#pragma once

#include <cstdint>

namespace kestovane {

// The two hops between two channel planes and interleaved stereo, written so that the compiler
// turns them into vector shuffles. Safe on the audio thread.
void interleaveStereo(const float* left, const float* right, std::int64_t frames, float* interleaved) noexcept;
void deinterleaveStereo(const float* interleaved, std::int64_t frames, float* left, float* right) noexcept;

} // namespace kestovane
