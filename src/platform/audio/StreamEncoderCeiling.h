#pragma once

namespace kestovane {

// How loud a lossy stream encoder's input may be. What a decoder makes of a lossy stream
// overshoots the PCM its encoder was given (the coding noise rides on the peaks), and the more so
// the lower the bit rate: the program mix, held at PeakLimiterNode::kTruePeakCeilingDBTP, which is
// what the recording keeps, decoded from AAC at 128 kbit/s reached +1.8 dBTP on loud songs. So
// each stream's encoder gets the mix lowered to the ceiling of its codec and bit rate, found by
// decoding what each made of loud program, so that the decoded stream stays at or under
// kDecodedCeilingDBTP.
class StreamEncoderCeiling {
public:
    enum class Codec { aac, mp3 };

    static constexpr double kDecodedCeilingDBTP = -1.0;

    // The true-peak ceiling of the encoder's input, in dBTP: never above the mix's own.
    static double ceilingDBTP(Codec codec, int kbps);
    // The gain that takes the mix to that ceiling (1 when it needs no more room).
    static float inputGain(Codec codec, int kbps);
};

} // namespace kestovane
