// The ADTS header in front of every AAC packet of a stream.

#include "streaming/AdtsHeader.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

using Header = std::array<std::uint8_t, 7>;

TEST(AdtsHeaderTest, WritesLengthRateAndChannels)
{
    struct Case {
        int packetLength;
        int sampleRate;
        Header expected;
    };
    const Case cases[] = {
        {371, 44100, {0xFF, 0xF1, 0x50, 0x80, 0x2F, 0x5F, 0xFC}},
        {2000, 48000, {0xFF, 0xF1, 0x4C, 0x80, 0xFA, 0xFF, 0xFC}},
        {371, 50000, {0xFF, 0xF1, 0x50, 0x80, 0x2F, 0x5F, 0xFC}}, // not in the table: written as 44.1 kHz
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeADTSHeader(c.packetLength, c.sampleRate, 2), c.expected) << c.packetLength << " bytes at " << c.sampleRate;
    }
}

TEST(AdtsHeaderTest, EveryTableRateHasItsIndex)
{
    const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    for (int index = 0; index < 12; ++index) {
        const Header header = makeADTSHeader(100, rates[index], 2);
        EXPECT_EQ((header[2] >> 2) & 0x0F, index) << rates[index];
        EXPECT_EQ(header[2] & 0xC0, 0x40) << "AAC-LC";
        // The frame length (packet + 7) spread over bytes 3 to 5.
        EXPECT_EQ(((header[3] & 3) << 11) | (header[4] << 3) | (header[5] >> 5), 107);
    }
}

} // namespace
} // namespace kestovane::test
