/*
 * Reads the object type, sampling index and channel configuration from the leading bits of an AAC
 * AudioSpecificConfig, and puts seven-byte ADTS headers built from that format in front of raw
 * frames. A most-significant-bit-first reader walks the bytes. ObjectType and SamplingIndex each
 * consume their field, escaped and explicit-rate forms included, so they must run in stream order
 * on one reader.
 */
#include "AacTrackFormat.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                          22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kExplicitRate = 15;
constexpr int kParametricStereoObject = 29;
constexpr int kEscapedObject = 31;

class Bits
{
public:
    explicit Bits(std::span<const uint8_t> data) : m_data(data) {}

    // The next `count` bits (at most 24), or none past the end.
    std::optional<int> Read(int count)
    {
        // Checks the bits left before reading, so a failed read consumes nothing: with two bytes
        // and 12 bits used, 5 fails while 4 succeeds.
        if (static_cast<size_t>(count) > m_data.size() * 8 - m_at) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i, ++m_at)
            value = value << 1 | ((m_data[m_at / 8] >> (7 - m_at % 8)) & 1);
        return value;
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_at = 0;
};

std::optional<int> ObjectType(Bits& bits)
{
    const std::optional<int> type = bits.Read(5);
    // An unreadable type also returns here, since an empty optional differs from 31; the escape
    // adds six bits, so 31 then 000010 gives 34.
    if (type != kEscapedObject) return type;
    const std::optional<int> more = bits.Read(6);
    return more ? std::optional<int>(32 + *more) : std::nullopt;
}

// The sampling index, an explicit rate taken to the table's nearest.
std::optional<int> SamplingIndex(Bits& bits)
{
    const std::optional<int> index = bits.Read(4);
    if (!index || *index != kExplicitRate) {
        // Indexes 13 and 14 have no table entry and fail.
        if (index && *index >= static_cast<int>(std::size(kRates))) return std::nullopt;
        return index;
    }
    const std::optional<int> rate = bits.Read(24);
    if (!rate || *rate == 0) return std::nullopt;
    // On a tie the earlier, higher rate wins, as min_element keeps the first of equals: 46050 lies
    // 1950 from 48000 and 44100 and gives index 3; 44000 gives 4.
    const auto nearest = std::min_element(std::begin(kRates), std::end(kRates), [&](int a, int b) {
        return std::abs(a - *rate) < std::abs(b - *rate);
    });
    return static_cast<int>(nearest - std::begin(kRates));
}

} // namespace

AacTrackFormat ReadAacTrackFormat(std::span<const uint8_t> audioSpecificConfig)
{
    Bits bits(audioSpecificConfig);
    const std::optional<int> object = ObjectType(bits);
    const std::optional<int> index = SamplingIndex(bits);
    const std::optional<int> configuration = bits.Read(4);
    // All three fields are read before any is checked; any missing one yields the default format.
    if (!object || !index || !configuration) return {};
    AacTrackFormat format;
    format.samplingIndex = *index;
    format.rate = kRates[*index];
    if (*configuration == 0 || *configuration > 7) {
        // The channels are told by a table in the stream (0) or reserved:
        // the decoder tells them; two until it has.
        format.channelConfiguration = 0;
        format.channels = 2;
        return format;
    }
    format.channelConfiguration = *configuration;
    format.channels = *configuration == 7 ? 8 : *configuration;
    // The index is the core rate also where SBR is signalled (object 5 or
    // 29, the SBR rate following): the decoder does not up-sample.
    if (*object == kParametricStereoObject && format.channels == 1) format.channels = 2;
    return format;
}

int CodecParamOfAacIndex(int samplingIndex)
{
    // Only indexes 3, 5, 6 and 8 have their own values; every other index, out-of-range ones
    // included, gets 3.
    switch (samplingIndex) {
    case 3:
        return 6;
    case 5:
        return 5;
    case 6:
        return 4;
    case 8:
        return 2;
    default:
        return 3;
    }
}

std::vector<uint8_t> WithAdtsHeader(std::span<const uint8_t> frame, const AacTrackFormat& format)
{
    // A first byte 0xFF and a second with its high four bits set form the twelve-bit ADTS sync, so
    // the frame is copied unchanged.
    if (frame.size() >= 2 && frame[0] == 0xFF && frame[1] > 0xEF) return {frame.begin(), frame.end()};
    constexpr size_t kHeaderBytes = 7;
    const size_t length = frame.size() + kHeaderBytes;
    const int index = format.samplingIndex;
    const int channels = format.channelConfiguration;
    // For a 100-byte frame, index 4 and configuration 2, length 107 gives FF F9 50 80 0D 7F FC:
    // the configuration split over bytes 2 and 3, the 13-bit length over bytes 3 to 5.
    std::vector<uint8_t> framed = {0xFF,
                                   0xF9,
                                   static_cast<uint8_t>(0x40 | index << 2 | (channels >> 2 & 1)),
                                   static_cast<uint8_t>((channels & 3) << 6 | (length >> 11 & 3)),
                                   static_cast<uint8_t>(length >> 3 & 0xFF),
                                   static_cast<uint8_t>((length & 7) << 5 | 0x1F),
                                   0xFC};
    framed.insert(framed.end(), frame.begin(), frame.end());
    return framed;
}
