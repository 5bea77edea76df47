#pragma once

// An ASF file's header object mended in memory where damage (flipped bits,
// zeroed bytes, wrong values) left its data packets whole: a recorder's
// file keeps its pictures behind a header it cannot do without. What the
// rest of the header still gives, and what the packets themselves carry,
// tell how: the objects' identifiers where a few bits of them flipped, their
// sizes where the objects behind them show where they end, where the data
// begins, the packets' size, the preroll before the first packet's time,
// the play duration that reaches the last packet's, the stream numbers the
// packets use, the lengths inside a stream's description. An object that
// cannot be told becomes padding, which a demuxer passes over. The file is
// never written.

#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

struct AsfHeaderMend
{
    // The first mended byte and the bytes up to the last mended one; 0 bytes
    // when nothing was mended.
    int64_t from = 0;
    int64_t bytes = 0;
    // The stream numbers the first packets carry (a stream whose description
    // was lost among them).
    std::bitset<128> carried;
    // The positions and objects of the head the mend looked at: its work,
    // which grows with the head's size alone.
    int64_t steps = 0;
    bool Mended() const { return bytes > 0; }
};

// Mends `head` (the file's first bytes, up to its first packet and beyond)
// of the file at `fd` of `size` bytes, which is read for its packets. Leaves
// `head` as it is where it finds no data object with packets behind it, or
// where the file properties and the first packet were both lost (nothing
// tells the preroll the times count from).
AsfHeaderMend MendAsfHeader(std::vector<uint8_t>& head, int fd, int64_t size);

// Padding objects of the header, from the last, of the objects a demuxer
// can do without (all but the file and stream properties): where a demuxer
// still refuses the mended header, `head` with `count` more of them (at
// most) turned into padding; false when none is left.
bool PadOptionalObjects(std::vector<uint8_t>& head, size_t count);
