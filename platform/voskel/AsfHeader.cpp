/*
 * Reads an ASF file's first bytes and takes from its header object where the data packets lie,
 * their size and count, the preroll, play duration, creation time and declared file size.
 * ReadAsfHead comes first, because ReadAsfHeader needs the data object's head within the bytes
 * read. WholePacketsEnd and GrownDataEnd work from the parsed AsfHeader. Each length read from the
 * file is clamped or bounded before use.
 */
#include "AsfHeader.h"

#include "AsfLayout.h"
#include "LittleEndian.h"
#include "RegularFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace asf;

// The most bytes read for the header, and the largest header size ReadAsfHeader accepts.
constexpr int64_t kHeaderReadLimit = 1 << 20;
// 100-nanosecond steps from 1601 to 1970, and per millisecond.
constexpr uint64_t kFileTimeAt1970 = 116444736000000000ull;
constexpr uint64_t kStepsPerMs = 10000;
// No recording runs longer; larger values are not lengths.
constexpr uint64_t kLongestMs = uint64_t{1} << 40;

} // namespace

std::vector<uint8_t> ReadAsfHead(int fd, int64_t size, bool whole)
{
    // Where `whole` is set or the first object cannot be read, the read reaches the limit;
    // otherwise it reaches the told size, clamped to the header object's head and the limit.
    int64_t reach = kHeaderReadLimit;
    uint8_t first[kHeaderObjectSize];
    if (!whole && ReadFileExactly(fd, 0, first, sizeof first))
        reach = static_cast<int64_t>(std::clamp<uint64_t>(Le64(first + kObjectSizeAt), kHeaderObjectSize, kHeaderReadLimit));
    // The data object's head is read as well, so that its identifier and packet count can be
    // checked.
    reach += static_cast<int64_t>(kDataObjectHeadSize);
    // Never more than the file; a negative size gives an empty head. Example: told 5000 in a
    // 3000-byte file reads 3000.
    std::vector<uint8_t> head(static_cast<size_t>(std::clamp<int64_t>(size, 0, reach)));
    // A short read shrinks the head to what arrived.
    head.resize(ReadFileAt(fd, 0, head.data(), head.size()));
    return head;
}

std::optional<AsfHeader> ReadAsfHeader(std::span<const uint8_t> head, int64_t size)
{
    if (head.size() < kHeaderObjectSize || !HoldsGuid(head, 0, kHeader)) return std::nullopt;
    const uint64_t headerSize = Le64(head.data() + kObjectSizeAt);
    if (headerSize < kHeaderObjectSize || headerSize > static_cast<uint64_t>(std::min(size, kHeaderReadLimit)) ||
        headerSize + kDataObjectHeadSize > head.size())
        return std::nullopt;
    const std::span<const uint8_t> header = head.first(static_cast<size_t>(headerSize));

    AsfHeader read;
    read.headerSize = static_cast<int64_t>(headerSize);
    bool properties = false;
    // Objects are followed by their told sizes; the walk stops at the first size that is too small
    // or overruns the header, keeping what it read before.
    for (size_t at = kHeaderObjectSize; at + kObjectHeadSize <= header.size();) {
        const uint64_t objectSize = Le64(header.data() + at + kObjectSizeAt);
        if (objectSize < kObjectHeadSize || objectSize > header.size() - at) break;
        const uint8_t* object = header.data() + at;
        if (HoldsGuid(header, at, kFileProperties) && objectSize >= kFilePropertiesSize) {
            properties = true;
            read.declaredSize = static_cast<int64_t>(std::min<uint64_t>(Le64(object + kFileSizeAt), INT64_MAX));
            const uint64_t created = Le64(object + kCreationDateAt);
            // Creation times before 1970 leave -1; 10^7 steps make a second.
            if (created >= kFileTimeAt1970) read.createdSeconds = static_cast<int64_t>((created - kFileTimeAt1970) / 10000000);
            read.packetCount = Le64(object + kPacketCountAt);
            read.playMs = static_cast<int64_t>(std::min(Le64(object + kPlayDurationAt) / kStepsPerMs, kLongestMs));
            read.prerollMs = static_cast<int64_t>(std::min(Le64(object + kPrerollAt), kLongestMs));
            const uint32_t smallest = Le32(object + kMinPacketAt);
            // Only equal, nonzero smallest and largest sizes give one packet size; otherwise it
            // stays 0.
            if (smallest == Le32(object + kMaxPacketAt) && smallest > 0) read.packetSize = smallest;
        }
        at += static_cast<size_t>(objectSize);
    }
    const uint8_t* data = head.data() + headerSize;
    if (!properties || !HoldsGuid(head, static_cast<size_t>(headerSize), kData)) return std::nullopt;
    read.firstPacketAt = read.headerSize + static_cast<int64_t>(kDataObjectHeadSize);
    // The data object's own size says where it ends; without one, the
    // packets counted do.
    const uint64_t dataSize = Le64(data + kObjectSizeAt);
    // Bounds the data size so that the data end and later sums stay within int64_t.
    const uint64_t room = static_cast<uint64_t>(INT64_MAX / 2 - read.headerSize);
    // A count of zero in the file properties falls back to the data object's own count.
    if (read.packetCount == 0) read.packetCount = Le64(data + kDataPacketCountAt);
    if (dataSize >= kDataObjectHeadSize) {
        read.dataEnd = read.headerSize + static_cast<int64_t>(std::min(dataSize, room));
    } else if (read.packetSize > 0) {
        // Example: first packet at 5050, 10 packets of 3200 bytes, data end 37050.
        read.dataEnd = read.firstPacketAt + static_cast<int64_t>(std::min(read.packetCount, room / read.packetSize) *
                                                                 read.packetSize);
    } else {
        read.dataEnd = size;
    }
    return read;
}

int64_t WholePacketsEnd(const AsfHeader& header, int64_t fileSize)
{
    const uint32_t size = header.packetSize;
    const int64_t end = std::min(header.dataEnd, fileSize);
    // Within the file the data ends where it says: bytes inserted before
    // its end move its last packets off the places the first one lays out.
    if (size == 0 || end <= header.firstPacketAt || header.dataEnd <= fileSize)
        return std::max(header.firstPacketAt, end);
    // Example: first packet at 100, size 1000, file cut at 3650: 3550 / 1000 * 1000 = 3000, so
    // whole packets end at 3100.
    return header.firstPacketAt + (end - header.firstPacketAt) / size * size;
}

int64_t GrownDataEnd(int fd, int64_t fileSize, const AsfHeader& header)
{
    const int64_t tail = header.declaredSize - header.dataEnd; // the objects after the data
    // Only a file longer than it declares, whose data end lies within the declared size, is
    // examined.
    if (header.declaredSize <= 0 || tail < 0 || fileSize <= header.declaredSize) return header.dataEnd;
    const int64_t end = fileSize - tail;
    // With nothing behind the data, all of the growth counts as inserted into it.
    if (tail == 0) return end;
    uint8_t moved[kObjectHeadSize];
    uint8_t declared[kObjectHeadSize];
    if (tail < static_cast<int64_t>(kObjectHeadSize) || !ReadFileExactly(fd, end, moved, sizeof moved) ||
        !ReadFileExactly(fd, header.dataEnd, declared, sizeof declared)) {
        return header.dataEnd;
    }
    // The same object at the declared end: the bytes went in after the data.
    const uint64_t size = Le64(moved + kObjectSizeAt);
    if (size < kObjectHeadSize || size > static_cast<uint64_t>(tail) || std::memcmp(moved, declared, 16) == 0)
        return header.dataEnd;
    // Example: declared 10000, data end 9000, file 10500: the end moves to 9500 when a fitting
    // object head that differs from the one at 9000 stands there.
    return end;
}
