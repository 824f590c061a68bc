#include "streaming/TrimmedRateResampler.h"

#include "platform/audio/VectorisedLoop.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace kestovane {

namespace {

constexpr int kPhases = 256;
constexpr int kTaps = TrimmedRateResampler::kTaps;
constexpr int kHalfTaps = TrimmedRateResampler::kHalfTaps;

double blackmanWindow(double x)
{
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2.0 * std::numbers::pi * x);
}

// Row p holds the taps for an output instant p / kPhases of a frame past the tap kHalfTaps - 1,
// scaled so that each row passes a constant at exactly unity gain. The sinc is cut at the Nyquist
// frequency itself: the rate hardly changes, so there is nothing to fold back, and row 0 is then
// exactly one tap of 1, which passes the input as it is.
std::vector<float> makePhaseTable()
{
    std::vector<float> table(std::size_t(kPhases + 1) * kTaps);
    for (int phase = 0; phase <= kPhases; ++phase) {
        const double fraction = double(phase) / kPhases;
        double weights[kTaps];
        double sum = 0.0;
        for (int tap = 0; tap < kTaps; ++tap) {
            const double distance = double(tap - kHalfTaps + 1) - fraction;
            const double argument = std::numbers::pi * distance;
            const double sinc = distance == 0.0 ? 1.0 : std::sin(argument) / argument;
            weights[tap] = sinc * blackmanWindow(std::min(std::abs(distance) / kHalfTaps, 1.0));
            sum += weights[tap];
        }
        for (int tap = 0; tap < kTaps; ++tap) {
            table[std::size_t(phase) * kTaps + std::size_t(tap)] = float(weights[tap] / sum);
        }
    }
    return table;
}

const std::vector<float>& phaseTable()
{
    static const std::vector<float> table = makePhaseTable();
    return table;
}

// `frames` output frames from input position `position` on, `ratio` apart: each the kTaps
// history frames around it weighted by the taps between its two nearest rows. Returns the
// position after the last.
KESTOVANE_WIDE_VECTORISED_LOOP double interpolateFrames(const float* left, const float* right, const float* table,
    double position, double ratio, int frames, float* out) noexcept
{
    for (int frame = 0; frame < frames; ++frame, position += ratio) {
        const int centre = int(position);
        const double phase = (position - centre) * kPhases;
        const int below = std::min(int(phase), kPhases - 1);
        const float weight = float(phase - below);
        const float* lower = table + std::size_t(below) * kTaps;
        const float* upper = lower + kTaps;
        const int first = centre - kHalfTaps + 1;
        float sumsLeft[8] = {};
        float sumsRight[8] = {};
        for (int at = 0; at < kTaps; at += 8) {
            for (int lane = 0; lane < 8; ++lane) {
                const float tap = lower[at + lane] + weight * (upper[at + lane] - lower[at + lane]);
                sumsLeft[lane] += tap * left[first + at + lane];
                sumsRight[lane] += tap * right[first + at + lane];
            }
        }
        float sums[2] = {0.0f, 0.0f};
        for (int lane = 0; lane < 8; ++lane) {
            sums[0] += sumsLeft[lane];
            sums[1] += sumsRight[lane];
        }
        out[2 * frame] = sums[0];
        out[2 * frame + 1] = sums[1];
    }
    return position;
}

} // namespace

TrimmedRateResampler::TrimmedRateResampler()
{
    phaseTable(); // made here, never first on the audio thread
    reset();
}

void TrimmedRateResampler::reset() noexcept
{
    // Silence before the first input frame, which sits at kHalfTaps - 1.
    m_left.fill(0.0f);
    m_right.fill(0.0f);
    m_historyFrames = kHalfTaps - 1;
    m_position = kHalfTaps - 1;
}

bool TrimmedRateResampler::holdsOnlySilence() const noexcept
{
    const auto held = std::size_t(m_historyFrames);
    return std::all_of(m_left.begin(), m_left.begin() + held, [](float sample) { return sample == 0.0f; })
        && std::all_of(m_right.begin(), m_right.begin() + held, [](float sample) { return sample == 0.0f; });
}

int TrimmedRateResampler::framesHeldUntrimmed(double ratio) const noexcept
{
    return ratio == 1.0 && m_position == std::floor(m_position) ? m_historyFrames - int(m_position) : -1;
}

void TrimmedRateResampler::playHeld(float* out, int held) const noexcept
{
    const auto first = std::size_t(m_position);
    for (int frame = 0; frame < held; ++frame) {
        out[2 * frame] = m_left[first + std::size_t(frame)];
        out[2 * frame + 1] = m_right[first + std::size_t(frame)];
    }
}

// The history keeps the last kHalfTaps - 1 frames played, for the taps of a trimmed read that may
// follow, and the frames pulled ahead.
void TrimmedRateResampler::keepAfterPassingThrough(const float* out, int frames, int held) noexcept
{
    constexpr int kPast = kHalfTaps - 1;
    for (int frame = 0; frame < kPast; ++frame) {
        m_left[std::size_t(frame)] = out[2 * (frames - kPast + frame)];
        m_right[std::size_t(frame)] = out[2 * (frames - kPast + frame) + 1];
    }
    m_historyFrames = kPast;
    m_position = kPast;
    append(held);
}

int TrimmedRateResampler::inputMissingFor(int frames, double ratio) const noexcept
{
    // One frame of margin: the positions summed frame by frame may round past the product.
    const int needed = int(m_position + (frames - 1) * ratio) + kHalfTaps + 2;
    return std::min(needed, kHistoryCapacity) - m_historyFrames;
}

void TrimmedRateResampler::append(int frames) noexcept
{
    for (int frame = 0; frame < frames; ++frame) {
        m_left[std::size_t(m_historyFrames + frame)] = m_pulled[2 * std::size_t(frame)];
        m_right[std::size_t(m_historyFrames + frame)] = m_pulled[2 * std::size_t(frame) + 1];
    }
    m_historyFrames += frames;
}

void TrimmedRateResampler::interpolate(float* out, int frames, double ratio) noexcept
{
    if (ratio == 1.0 && m_position == std::floor(m_position)) {
        // Untrimmed and on a frame: the input as it is.
        const auto first = std::size_t(m_position);
        for (int frame = 0; frame < frames; ++frame) {
            out[2 * frame] = m_left[first + std::size_t(frame)];
            out[2 * frame + 1] = m_right[first + std::size_t(frame)];
        }
        m_position += frames;
    } else {
        m_position = interpolateFrames(m_left.data(), m_right.data(), phaseTable().data(), m_position, ratio, frames, out);
    }
    discardConsumedInput();
}

void TrimmedRateResampler::discardConsumedInput() noexcept
{
    const int drop = std::clamp(int(m_position) - kHalfTaps + 1, 0, m_historyFrames);
    if (drop == 0) {
        return;
    }
    const auto kept = std::size_t(m_historyFrames - drop);
    std::memmove(m_left.data(), m_left.data() + drop, sizeof(float) * kept);
    std::memmove(m_right.data(), m_right.data() + drop, sizeof(float) * kept);
    m_historyFrames -= drop;
    m_position -= drop;
}

} // namespace kestovane
