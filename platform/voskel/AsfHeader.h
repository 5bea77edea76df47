#pragma once

// What the ASF reader takes from a file's header object itself, besides
// what the demuxer tells: where the data packets lie and how long each is,
// how many the header counts, the preroll, and when the file was made.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct AsfHeader
{
    int64_t headerSize = 0;     // of the header object; the data object follows it
    int64_t firstPacketAt = 0;  // of the data object's first packet
    uint32_t packetSize = 0;    // every packet's, when the header gives one size; else 0
    uint64_t packetCount = 0;   // the data packets the header counts
    int64_t dataEnd = 0;        // where the data object ends, as the header says
    int64_t declaredSize = 0;   // of the whole file, as the header says
    int64_t playMs = 0;         // the play duration the header tells, preroll included
    int64_t prerollMs = 0;      // added to every stored time
    int64_t createdSeconds = -1; // UTC seconds since 1970; -1 when not told
};

// The first bytes of the file open at `fd` (`size` bytes long): its header
// and its data object's head, as far as the header's size tells, or
// (`whole`) as far as they may reach.
std::vector<uint8_t> ReadAsfHead(int fd, int64_t size, bool whole);

// The header `head` (the file's first bytes, ReadAsfHead) holds; none when
// it is no ASF header object with a file properties object and a data
// object behind it. Every size and offset is checked against the file's
// `size`.
std::optional<AsfHeader> ReadAsfHeader(std::span<const uint8_t> head, int64_t size);

// Where the whole packets of a file of `fileSize` bytes end: at the header's
// data end, or at the last whole packet of a file cut short before it.
int64_t WholePacketsEnd(const AsfHeader& header, int64_t fileSize);

// Where the data of a file that grew after it was written (bytes inserted
// into its data) really ends: the header's data end moved on by the bytes
// the file gained, where the object that followed the data (its index)
// moved with it. Else the header's data end.
int64_t GrownDataEnd(int fd, int64_t fileSize, const AsfHeader& header);
