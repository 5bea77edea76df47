/*
 * Builds one 256-entry table per G.711 law at compile time by running every code through its
 * expansion function. The exported functions then look up each input byte and store the 16-bit
 * result through StoreSample.
 */
#include "G711.h"

#include "SampleStore.h"

#include <array>

namespace {

using Table = std::array<int16_t, 256>;

constexpr int16_t ALawToLinear(uint8_t code)
{
    // Example: code 0xD5 gives a = 0x80, segment 0 and value 8, and the set top bit makes it +8.
    const int a = code ^ 0x55;
    const int segment = (a & 0x70) >> 4;
    int value = (a & 0x0F) << 4;
    if (segment == 0)
        value += 8;
    else if (segment == 1)
        value += 0x108;
    else
        value = (value + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) != 0 ? value : -value);
}

constexpr int16_t MuLawToLinear(uint8_t code)
{
    if (code == 0x7F) return -2;
    if (code == 0xFF) return 2;
    const int u = ~code & 0xFF;
    // Example: code 0x00 gives u = 0xFF and (0x78 + 0x84) << 7 = 32256; the set top bit makes it
    // 0x84 - 32256 = -32124.
    const int value = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) != 0 ? 0x84 - value : value - 0x84);
}

constexpr Table MakeTable(int16_t (*expand)(uint8_t))
{
    Table table{};
    for (int code = 0; code < 256; ++code)
        table[static_cast<size_t>(code)] = expand(static_cast<uint8_t>(code));
    return table;
}

constexpr Table kALaw = MakeTable(ALawToLinear);
constexpr Table kMuLaw = MakeTable(MuLawToLinear);

void Expand(const Table& table, const uint8_t* codes, int count, uint8_t* out)
{
    for (int i = 0; i < count; ++i)
        voice::StoreSample(out, static_cast<size_t>(i), table[codes[i]]);
}

} // namespace

void G711ExpandALaw(const uint8_t* codes, int count, uint8_t* out)
{
    Expand(kALaw, codes, count, out);
}

void G711ExpandMuLaw(const uint8_t* codes, int count, uint8_t* out)
{
    Expand(kMuLaw, codes, count, out);
}
