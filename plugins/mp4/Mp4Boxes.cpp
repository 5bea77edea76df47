/*
 * Reads MP4 box headers: a big-endian 32-bit size and a four-character type. A size of 1 means a
 * 64-bit size follows, and a size of 0 means the box runs to the limit. Each box must fit between
 * its own header and the limit.
 */
#include "Mp4Boxes.h"

#include "RegularFile.h"

#include <cstring>

namespace {

constexpr int64_t kBoxHead = 8;
constexpr int64_t kLargeBoxHead = 16;

} // namespace

uint64_t ReadBigEndian(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool ReadMp4Box(int fd, int64_t at, int64_t limit, Mp4Box& box)
{
    uint8_t head[kLargeBoxHead];
    if (limit - at < kBoxHead || !ReadFileExactly(fd, at, head, kBoxHead)) return false;
    std::memcpy(box.type, head + 4, 4);
    box.at = at;
    uint64_t size = ReadBigEndian(head, 4);
    box.body = at + kBoxHead;
    // For example, size 1 with 64-bit size 40 at 100 gives a body at 116 and an end at 140.
    if (size == 1) {
        if (limit - at < kLargeBoxHead || !ReadFileExactly(fd, at + kBoxHead, head + kBoxHead, 8))
            return false;
        size = ReadBigEndian(head + kBoxHead, 8);
        box.body += 8;
    } else if (size == 0) {
        size = static_cast<uint64_t>(limit - at);
    }
    // A size smaller than the header, such as 4, or one reaching past the limit is refused.
    if (size < static_cast<uint64_t>(box.body - at) || size > static_cast<uint64_t>(limit - at)) return false;
    box.end = at + static_cast<int64_t>(size);
    return true;
}

bool IsMp4Box(const Mp4Box& box, const char* type)
{
    return std::memcmp(box.type, type, 4) == 0;
}
