#include "platform/audio/StreamEncoderCeiling.h"

#include "platform/audio/PeakLimiterNode.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

struct Step {
    int belowKbps;
    double ceilingDBTP;
};

// From the overshoot of each decoded stream on loud program, with room to spare: on loud songs AAC
// at 128 kbit/s overshot the mix by up to 5.2 dB and MP3 at 128 kbit/s by up to 3.3 dB; on hot,
// dense test material the other rates overshot by 1.5-1.9 dB (AAC 64 and 192, MP3 64), 2.9 dB
// (MP3 192) and about 1 dB (320 kbit/s).
constexpr Step kAacSteps[] = {{96, -7.5}, {160, -6.8}, {256, -5.5}, {1000, -4.5}};
constexpr Step kMp3Steps[] = {{96, -7.0}, {256, -4.8}, {1000, -3.8}};

template <std::size_t N>
double ceilingOf(const Step (&steps)[N], int kbps)
{
    for (const Step& step : steps) {
        if (kbps < step.belowKbps) {
            return step.ceilingDBTP;
        }
    }
    return steps[N - 1].ceilingDBTP;
}

} // namespace

double StreamEncoderCeiling::ceilingDBTP(Codec codec, int kbps)
{
    const double ceiling = codec == Codec::aac ? ceilingOf(kAacSteps, kbps) : ceilingOf(kMp3Steps, kbps);
    return std::min(ceiling, double(PeakLimiterNode::kTruePeakCeilingDBTP));
}

float StreamEncoderCeiling::inputGain(Codec codec, int kbps)
{
    return float(std::pow(10.0, (ceilingDBTP(codec, kbps) - double(PeakLimiterNode::kTruePeakCeilingDBTP)) / 20.0));
}

} // namespace kestovane
