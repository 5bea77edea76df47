/*
 * Expands G.711 input, one sample per input byte, through the A-law or mu-law routine that the
 * codec id selects; any other codec yields nothing.
 */
#include "ADECG711.h"

#include "G711.h"

#include <algorithm>

namespace {

// The AudioCodecId values this decoder expands.
constexpr int kMuLawCodec = 5;
constexpr int kALawCodec = 6;

} // namespace

int CADECG711::Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount)
{
    // Room is counted in samples at two output bytes each, so 1920 bytes hold 960.
    const int room = *ioCount / 2;
    *ioCount = 0;
    if (in == nullptr || out == nullptr || inLength <= 0) return 0;
    if (m_audioCodec != kMuLawCodec && m_audioCodec != kALawCodec) return 0;
    const int count = std::min(inLength, room);
    (m_audioCodec == kALawCodec ? G711ExpandALaw : G711ExpandMuLaw)(in, count, out);
    *ioCount = static_cast<uint16_t>(count);
    return count;
}
