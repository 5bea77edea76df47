#pragma once

// The boxes of an MP4 file read straight from its descriptor: each box's
// head checked against the bytes around it, so a walk over damaged data
// ends instead of reading beyond its parent.

#include <cstddef>
#include <cstdint>

struct Mp4Box
{
    char type[5] = {};
    int64_t at = 0;   // offset of its head
    int64_t body = 0; // offset of its contents
    int64_t end = 0;
};

// The box at `at` within [at, limit); false when its head does not fit or
// its size runs past the limit.
bool ReadMp4Box(int fd, int64_t at, int64_t limit, Mp4Box& box);
bool IsMp4Box(const Mp4Box& box, const char* type);
// A big-endian number of `bytes` (at most 8) bytes.
uint64_t ReadBigEndian(const uint8_t* bytes, size_t count);
