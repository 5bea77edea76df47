#pragma once

// Recorder disk images for the tests of the disk reader, and its lists read
// back as vectors.

#include "DiskImage.h"
#include "FrameSource.h"
#include "TestSupport.h"
#include "Vostrel.h"
#include "VostrelRead.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <vector>
#include <zlib.h>

namespace disktest {

using namespace diskfixture;

// The images the reader lists as drives while the object lives.
class ScopedImages
{
public:
    explicit ScopedImages(const std::string& setting) { setenv("ZORVANE_DISK_IMAGES", setting.c_str(), 1); }
    ~ScopedImages() { unsetenv("ZORVANE_DISK_IMAGES"); }
    ScopedImages(const ScopedImages&) = delete;
    ScopedImages& operator=(const ScopedImages&) = delete;
};

// The media partitions found while only these images are named.
inline std::vector<MediaPartItem_t> Discover(const std::string& setting)
{
    ScopedImages images(setting);
    MediaPartItem_t items[DR_MAX_MEDIA_PARTS] = {};
    const int count = DR_GetMediaPartInfo(items);
    return std::vector<MediaPartItem_t>(items, items + std::max(count, 0));
}

template <typename T> std::vector<T> Values(const CCommList<T>& list)
{
    std::vector<T> values;
    for (const CCommNode<T>* node = list.head; node != nullptr; node = node->next)
        values.push_back(node->data);
    return values;
}

// A search handle over a partition of an image file, closed with the object.
class Search
{
public:
    Search(const std::string& path, uint64_t start, uint64_t length)
        : m_handle(DR_Search_Init(path.c_str(), static_cast<uint32_t>(start),
                                  static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(length),
                                  static_cast<uint32_t>(length >> 32)))
    {
    }
    ~Search() { DR_Search_Quit(m_handle); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    CSearchDisk* Handle() const { return m_handle; }

    // The records of a search; the result code into *result when asked.
    std::vector<RecordItem_t> Records(uint32_t begin, uint32_t end, int32_t channel = -1, int64_t mask = 0,
                                      int* result = nullptr) const
    {
        SearchParam_t param{mask, begin, end, channel};
        CCommList<RecordItem_t> list;
        const int found = DR_Search(m_handle, &param, &list);
        if (result != nullptr) *result = found;
        std::vector<RecordItem_t> records = Values(list);
        DR_FreeSearch(&list);
        return records;
    }

    std::vector<unsigned int> Days() const
    {
        CCommList<unsigned int> list;
        DR_GetDateInfo(m_handle, &list);
        std::vector<unsigned int> days = Values(list);
        DR_FreeDateInfo(&list);
        return days;
    }

    std::vector<UnitItem_t> Units() const
    {
        CCommList<UnitItem_t> list;
        DR_GetUnitList(m_handle, &list);
        std::vector<UnitItem_t> units = Values(list);
        DR_FreeUnitList(&list);
        return units;
    }

    std::vector<UnitItem_t> BadUnits() const
    {
        CCommList<UnitItem_t> list;
        DR_GetBadUnitList(m_handle, &list);
        std::vector<UnitItem_t> units = Values(list);
        DR_FreeBadUnitList(&list);
        return units;
    }

private:
    CSearchDisk* m_handle;
};

// A frame as the tests compare it: its head, and its payload by length and
// checksum.
struct Seen
{
    int64_t pts;
    uint32_t type;
    uint32_t channel;
    size_t length;
    unsigned long crc;

    bool operator==(const Seen&) const = default;
};

inline Seen SeenOf(int64_t pts, uint32_t type, uint32_t channel, std::span<const uint8_t> payload)
{
    return {pts, type, channel, payload.size(), crc32(0, payload.data(), static_cast<uInt>(payload.size()))};
}

inline Seen SeenOf(const Frame& frame)
{
    return SeenOf(frame.pts, frame.type, frame.channel, frame.payload);
}

inline std::vector<Seen> SeenOf(const std::vector<Frame>& frames)
{
    std::vector<Seen> seen;
    for (const Frame& frame : frames)
        seen.push_back(SeenOf(frame));
    return seen;
}

inline std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{pts " << s.pts << " type " << s.type << " ch " << s.channel << " len " << s.length << "}";
}

// The frame calls of the read side.
using FrameCall = int (*)(CReadDisk*, ReadStream_t*, DiskFrameHead_t*, uint8_t**);

// A read handle over a partition of an image file and the frame buffer of
// its calls, both released with the object.
class Reader
{
public:
    Reader(const std::string& path, uint64_t start, uint64_t length)
        : m_handle(DR_Read_Init(path.c_str(), static_cast<uint32_t>(start),
                                static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(length),
                                static_cast<uint32_t>(length >> 32)))
    {
    }
    ~Reader()
    {
        DR_FreeFrame(&m_data);
        DR_Read_Quit(m_handle);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    CReadDisk* Handle() const { return m_handle; }
    ReadStream_t* Start(int mode, const RecordItem_t& record) const
    {
        return DR_StartRead(m_handle, mode, &record);
    }

    // One call's answer, and its frame when it gave one.
    int Read(ReadStream_t* stream, Seen* seen = nullptr, FrameCall call = DR_ReadFrame)
    {
        DiskFrameHead_t head{};
        const int result = call(m_handle, stream, &head, &m_data);
        if (result == 0 && seen != nullptr)
            *seen = SeenOf(head.pts, head.type, head.channel, std::span<const uint8_t>(m_data, head.length));
        return result;
    }

    // The frames up to the first answer that is not 0, which goes into
    // *end; at most `limit` frames.
    std::vector<Seen> ReadAll(ReadStream_t* stream, int* end = nullptr, FrameCall call = DR_ReadFrame,
                              size_t limit = 100000)
    {
        std::vector<Seen> frames;
        Seen seen{};
        int result = 0;
        while (frames.size() < limit && (result = Read(stream, &seen, call)) == 0)
            frames.push_back(seen);
        if (end != nullptr) *end = result;
        return frames;
    }

private:
    CReadDisk* m_handle;
    uint8_t* m_data = nullptr;
};

// One media partition written alone into an image file (no partition
// table), searched from offset 0.
class MediaImage
{
public:
    explicit MediaImage(const MediaPart& media, uint64_t length = 0)
    {
        DiskImage image;
        image.style = TableStyle::None;
        Partition partition;
        partition.startLba = 0;
        partition.media = media;
        partition.sectors = length / 512;
        image.partitions.push_back(partition);
        m_length = PartitionBytes(partition);
        WriteDiskImage(Path(), image);
    }

    std::string Path() const { return (m_dir.Path() / "disk.img").string(); }
    uint64_t Length() const { return m_length; }
    std::unique_ptr<Search> Open() const { return std::make_unique<Search>(Path(), 0, m_length); }
    std::unique_ptr<Reader> OpenReader() const { return std::make_unique<Reader>(Path(), 0, m_length); }

private:
    testsupport::TempDir m_dir;
    uint64_t m_length = 0;
};

// A record as the tests compare it.
struct Piece
{
    int64_t eventMask;
    uint32_t unit;
    uint32_t channel;
    uint32_t segment;
    uint32_t startTime;
    uint32_t endTime;
    uint32_t kind;

    bool operator==(const Piece&) const = default;
};

inline std::vector<Piece> Pieces(const std::vector<RecordItem_t>& records)
{
    std::vector<Piece> pieces;
    for (const RecordItem_t& r : records) {
        EXPECT_EQ(r.channel, (r.recordWord >> 9) & 0x7F);
        pieces.push_back({r.eventMask, r.recordWord >> 16, r.channel, r.recordWord & 0x1FF, r.startTime,
                          r.endTime, r.kind});
    }
    return pieces;
}

inline std::ostream& operator<<(std::ostream& out, const Piece& p)
{
    return out << "{mask " << p.eventMask << " unit " << p.unit << " ch " << p.channel << " seg " << p.segment
               << " [" << p.startTime << ", " << p.endTime << "] kind " << p.kind << "}";
}

// A unit whose index is given as it stands: one segment per channel of the
// mask over [s, e], no frames.
inline Unit IndexedUnit(uint32_t number, uint32_t recSeq, uint32_t s, uint32_t e, uint32_t channels = 1)
{
    Unit unit;
    unit.number = number;
    unit.recSeq = recSeq;
    unit.recTime = s;
    unit.channelBitmap = channels;
    UnitIndexData index;
    for (uint32_t c = 0; c < 32; ++c) {
        if ((channels >> c) & 1) index.segments[c].push_back({s, e, 0, 0, (e - s) * 1000});
    }
    unit.index = index;
    return unit;
}

inline uint32_t At(int day, int hour, int minute = 0, int second = 0)
{
    return static_cast<uint32_t>(DiskSeconds(2024, 3, day, hour, minute, second));
}

inline uint32_t DayValue(int day)
{
    return At(day, 0) + 1;
}

// One frame source for every test of a program (encoding costs).
inline const FrameSource& Frames()
{
    static const FrameSource source;
    return source;
}

} // namespace disktest
