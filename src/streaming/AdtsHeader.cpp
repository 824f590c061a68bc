/*
 * Builds the seven-byte ADTS header that goes before one AAC packet, packing sample rate, channels
 * and length into bit fields.
 */
#include "streaming/AdtsHeader.h"

namespace kestovane {

int adtsSamplingFrequencyIndex(int sampleRate)
{
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    for (int index = 0; index < int(std::size(kRates)); ++index) {
        if (kRates[index] == sampleRate) {
            return index;
        }
    }
    // A rate missing from the table gets the index of 44100.
    return 4;
}

std::array<std::uint8_t, 7> makeADTSHeader(int packetLength, int sampleRate, int channelCount)
{
    // The length includes the header: a 200-byte packet gives 207.
    const int frameLength = packetLength + 7;
    const int index = adtsSamplingFrequencyIndex(sampleRate);
    return {
        0xFF,
        0xF1,
        std::uint8_t(0x40 + index * 4 + (channelCount & 4) / 4),
        std::uint8_t((channelCount & 3) * 64 + ((frameLength / 2048) & 3)),
        std::uint8_t((frameLength / 8) & 0xFF),
        std::uint8_t((frameLength & 7) * 32 + 0x1F),
        0xFC,
    };
}

} // namespace kestovane
