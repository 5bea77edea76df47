/*
 * Builds the AudioSpecificConfig of an AAC LC track by packing bit fields, and measures the ADTS
 * header that a frame starts with so the writer can strip it. A table rate gives 16 bits (2
 * bytes); an explicit rate gives 40 bits (5 bytes).
 */
#include "AacConfig.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};
constexpr unsigned kExplicitRate = 15;
constexpr unsigned kAacLc = 2;

// Packs fields most significant bit first.
class BitPacker
{
public:
    void Put(unsigned value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            // A new zero byte is started whenever the bit count reaches a byte boundary, and set
            // bits are OR-ed in from the top. Put(2, 5) gives 0x10.
            if (m_used % 8 == 0) m_bytes.push_back(0);
            if ((value >> bit) & 1) m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_used % 8));
            ++m_used;
        }
    }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

} // namespace

std::optional<std::vector<uint8_t>> MakeAudioSpecificConfig(int sampleRate, int channels)
{
    if (sampleRate <= 0 || sampleRate >= (1 << 24)) return std::nullopt;
    unsigned channelConfig = 0;
    if (channels >= 1 && channels <= 6)
        channelConfig = static_cast<unsigned>(channels);
    else if (channels == 8)
        channelConfig = 7;
    else
        return std::nullopt;
    BitPacker bits;
    bits.Put(kAacLc, 5);
    // A table rate is sent as its 4-bit index; 48000 is index 3, so 48000 Hz stereo packs to 0x11
    // 0x90. Any other rate uses the escape index followed by 24 bits.
    const auto found = std::find(kSampleRates.begin(), kSampleRates.end(), sampleRate);
    if (found != kSampleRates.end()) {
        bits.Put(static_cast<unsigned>(found - kSampleRates.begin()), 4);
    } else {
        bits.Put(kExplicitRate, 4);
        bits.Put(static_cast<unsigned>(sampleRate), 24);
    }
    bits.Put(channelConfig, 4);
    bits.Put(0, 3); // frame length 1024, no core coder, no extension
    return bits.Take();
}

size_t AdtsHeaderLength(ByteSpan frame)
{
    // The header needs FF followed by a high nibble of F. When the lowest bit of the second byte
    // is set, there is no CRC and the header is 7 bytes; otherwise it is 9.
    if (frame.size() < 2 || frame[0] != 0xFF || (frame[1] & 0xF0) != 0xF0) return 0;
    const bool protectionAbsent = (frame[1] & 0x01) != 0;
    return protectionAbsent ? 7 : 9;
}
