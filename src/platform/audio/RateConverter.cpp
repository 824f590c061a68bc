/*
 * Converts interleaved stereo between two sample rates with a windowed sinc filter. The
 * constructor tabulates one half of the symmetric filter and sizes the history buffer. process()
 * then pulls just the input it lacks, weighs the frames around each output position and drops what
 * no later output needs. m_time is the next output's position in input frames, counted from the
 * start of the history, so both must always be shifted together.
 */
#include "platform/audio/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kestovane {

namespace {
// Zero crossings of the sinc on each side: the steepness of the filter.
constexpr int kZeroCrossings = 16;
constexpr int kTableOversampling = 512;
// Pass band as a share of the lower Nyquist frequency; the rest is the transition band.
constexpr double kPassBand = 0.94;

double blackman(double t)
{
    // Falls from 1 at t = 0 to 0 at t = 1 (0.42 - 0.5 + 0.08), so the filter ends without a step.
    return 0.42 + 0.5 * std::cos(std::numbers::pi * t) + 0.08 * std::cos(2.0 * std::numbers::pi * t);
}
} // namespace

RateConverter::RateConverter(int inputRate, int outputRate, int maximumOutputFrames)
    : m_inputRate(std::max(inputRate, 1))
    , m_outputRate(std::max(outputRate, 1))
    , m_step(double(m_inputRate) / double(m_outputRate))
    , m_oversampling(kTableOversampling)
{
    // When the rate goes down, the cutoff follows the output rate to keep out aliases. For 44100
    // to 48000 it is 0.94, giving a half width of ceil(16 / 0.94) = 18 input frames.
    const double cutoff = std::min(1.0, double(m_outputRate) / double(m_inputRate)) * kPassBand;
    m_halfWidth = int(std::ceil(kZeroCrossings / cutoff));
    m_table.resize(std::size_t(m_halfWidth * m_oversampling + 2));
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        const double x = double(i) / m_oversampling;
        const double t = std::min(x / m_halfWidth, 1.0);
        const double arg = std::numbers::pi * cutoff * x;
        const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
        // The factor `cutoff` offsets the widening of the sinc, which keeps the overall gain close
        // to 1.
        m_table[i] = float(cutoff * sinc * blackman(t));
    }
    const int largestBlock = std::max(maximumOutputFrames, 1);
    // Room for the filter's reach on both sides plus the input of the largest block. With 44100 to
    // 48000 and 512 frames that is 36 + 471 + 4 = 511.
    m_historyCapacity = 2 * m_halfWidth + int(std::ceil(largestBlock * m_step)) + 4;
    m_history.assign(std::size_t(2 * m_historyCapacity), 0.0f);
    reset();
}

int RateConverter::maximumPullFrames() const
{
    return m_historyCapacity;
}

void RateConverter::reset()
{
    // Silence before the first input frame, which sits at m_halfWidth.
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    m_historyFrames = m_halfWidth;
    m_time = m_halfWidth;
}

float RateConverter::kernel(double distance) const noexcept
{
    const double position = std::abs(distance) * m_oversampling;
    const auto index = std::size_t(position);
    // Beyond the table the filter is zero; the check also keeps the `index + 1` read below in
    // range.
    if (index + 1 >= m_table.size()) {
        return 0.0f;
    }
    const float fraction = float(position - double(index));
    return m_table[index] + (m_table[index + 1] - m_table[index]) * fraction;
}

void RateConverter::process(float* out, int frames, const Pull& pull) noexcept
{
    if (frames <= 0) {
        return;
    }
    // The last output needs m_halfWidth frames of input after its centre. In the example, the
    // first block of 512 reaches index 505 and, with 18 silent frames held, pulls 488.
    const int lastNeeded = int(std::floor(m_time + (frames - 1) * m_step)) + m_halfWidth;
    const int missing = std::min(lastNeeded + 1, m_historyCapacity) - m_historyFrames;
    if (missing > 0) {
        // The full count is added afterwards, so the callback has to fill every frame it is asked
        // for.
        pull(m_history.data() + 2 * m_historyFrames, missing);
        m_historyFrames += missing;
    }
    for (int frame = 0; frame < frames; ++frame) {
        const int centre = int(std::floor(m_time));
        const int first = std::max(centre - m_halfWidth + 1, 0);
        const int last = std::min(centre + m_halfWidth, m_historyFrames - 1);
        float left = 0.0f;
        float right = 0.0f;
        for (int k = first; k <= last; ++k) {
            const float weight = kernel(double(k) - m_time);
            left += m_history[std::size_t(2 * k)] * weight;
            right += m_history[std::size_t(2 * k + 1)] * weight;
        }
        out[2 * frame] = left;
        out[2 * frame + 1] = right;
        m_time += m_step;
    }
    discardConsumedInput();
}

void RateConverter::discardConsumedInput() noexcept
{
    // The oldest frame the next output's filter touches, matching `first` in process().
    const int firstStillNeeded = int(std::floor(m_time)) - m_halfWidth + 1;
    const int drop = std::clamp(firstStillNeeded, 0, m_historyFrames);
    if (drop == 0) {
        return;
    }
    std::memmove(m_history.data(), m_history.data() + 2 * drop, sizeof(float) * std::size_t(2 * (m_historyFrames - drop)));
    m_historyFrames -= drop;
    // Moves the position along with the data: 488.4 with 471 frames dropped becomes 17.4. This
    // also keeps the number small, so its fraction stays precise in long runs.
    m_time -= drop;
}

} // namespace kestovane
