#pragma once

#include <array>
#include <cstdint>

namespace kestovane {

// The 7-byte ADTS header (AAC-LC, no CRC, one raw data block) that precedes each AAC packet of a
// stream, so that a listener can join at any packet. `packetLength` excludes the header. A rate
// outside the ADTS table is written as 44,100 Hz.
std::array<std::uint8_t, 7> makeADTSHeader(int packetLength, int sampleRate, int channelCount);

// The ADTS sampling-frequency index of a rate: 96,000 Hz is 0 ... 8,000 Hz is 11; any other rate 4.
int adtsSamplingFrequencyIndex(int sampleRate);

} // namespace kestovane
