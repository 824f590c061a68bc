/*
 * Copies stereo samples between two separate channel planes and one interleaved buffer. Frame k
 * sits at 2k and 2k + 1, so frame 3 is samples 6 and 7.
 */
#include "platform/audio/StereoInterleave.h"

#include "platform/audio/VectorisedLoop.h"


namespace kestovane {

// __restrict promises the compiler that the buffers do not overlap; callers must keep to that.
KESTOVANE_WIDE_VECTORISED_LOOP
void interleaveStereo(const float* __restrict left, const float* __restrict right, std::int64_t frames,
    float* __restrict interleaved) noexcept
{
    for (std::int64_t k = 0; k < frames; ++k) {
        interleaved[2 * k] = left[k];
        interleaved[2 * k + 1] = right[k];
    }
}

KESTOVANE_WIDE_VECTORISED_LOOP
void deinterleaveStereo(const float* __restrict interleaved, std::int64_t frames, float* __restrict left,
    float* __restrict right) noexcept
{
    for (std::int64_t k = 0; k < frames; ++k) {
        left[k] = interleaved[2 * k];
        right[k] = interleaved[2 * k + 1];
    }
}

} // namespace kestovane
