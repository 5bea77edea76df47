#pragma once

// The .hdt container: a 200040-byte header (the start time of day and a
// second-by-second index of key frames) and then the frames, each a 16-byte
// head (kind, length, time of day, flags) and its bytes. A video frame may
// end in up to 16 text records of 72 bytes (GPS and G-sensor readings).
// The file is only read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CHdtFile
{
public:
    // Results of the container's operations.
    enum Result : uint32_t
    {
        kOk = 0,
        kNotOpen = 0x80000001,
        kShortHeader = 0x80000008,
        kNotOpened = 0x80000012,
        kReadFailure = 0x80000014,
        kFrameTooLong = 0x80000015,
    };

    static constexpr int64_t kFramesOffset = 200040;
    static constexpr uint32_t kMaxFrameLength = 0xFFFFF;
    static constexpr size_t kRecordSize = 72;
    static constexpr int kMaxRecords = 16;

    // A key frame the index names: its head's offset and its second since
    // the start.
    struct IndexEntry
    {
        uint32_t offset;
        int32_t second;
    };

    struct Frame
    {
        int64_t offset = 0; // of the head
        bool video = false;
        bool key = false;
        int32_t timeOfDayMs = 0;
        const uint8_t* data = nullptr; // the video or sound bytes, valid until the next read
        uint32_t length = 0;
        const uint8_t* records = nullptr; // `recordCount` text records behind the data
        int recordCount = 0;
    };

    CHdtFile() = default;
    ~CHdtFile();
    CHdtFile(const CHdtFile&) = delete;
    CHdtFile& operator=(const CHdtFile&) = delete;

    // Opens a file read-only and reads its header and index. On kNotOpened
    // errno holds the reason.
    Result Open(const char* path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    int32_t StartTimeOfDayMs() const { return m_startMs; }
    // The index's entries up to the first with offset 0 (at most 25000),
    // but for those whose second cannot be one of a recording (before its
    // start or more than a day on): their places in the file are in
    // ImpossibleIndexEntries, for the reader to report.
    const std::vector<IndexEntry>& Index() const { return m_index; }
    const std::vector<int64_t>& ImpossibleIndexEntries() const { return m_impossibleEntries; }
    static constexpr int64_t kIndexEntrySize = 8;
    // The header's start time of day.
    static constexpr int64_t kStartTimeOffset = 36;
    static constexpr int64_t kStartTimeSize = 4;
    int64_t FileSize() const { return m_fileSize; }

    int64_t Position() const { return m_position; }
    void SetPosition(int64_t offset) { m_position = offset; }
    // The frame at the position, which moves behind it.
    Result ReadFrame(Frame& frame);
    // The frame at `offset` as far as its head tells, its bytes not read:
    // nothing when it cannot be whole (a length above 1048575 bytes, or
    // running past the file).
    struct FrameHead
    {
        bool video = false;
        bool key = false;
        int32_t timeOfDayMs = 0;
        uint32_t length = 0; // all its bytes, the text records' too
        int64_t end = 0;     // behind its bytes
    };
    std::optional<FrameHead> HeadAt(int64_t offset);
    // Whether a whole key video frame lies at `offset`.
    bool IsKeyFrameAt(int64_t offset);
    // Where the next frame lies at or after `from` (and before `limit`,
    // else the file's end) that looks whole, for resuming behind damage: a
    // head of the video or the sound kind (1 or 2) with flags of a frame, a
    // length of 1 to 1048575 bytes that the file holds and a time of day
    // `timeFits` takes, and behind the frame the file's end or another such
    // head. -1 when none does.
    int64_t FindFrame(int64_t from, const std::function<bool(int32_t)>& timeFits, int64_t limit = INT64_MAX);

private:
    struct Head
    {
        int32_t kind;
        uint32_t length;
        int32_t timeOfDayMs;
        int32_t flags;
    };
    Result ReadHead(int64_t offset, Head& head);
    // Whether the head's fields are a frame's, as FindFrame asks.
    bool LooksLikeFrame(int64_t offset, const Head& head, const std::function<bool(int32_t)>& timeFits) const;

    int m_fd = -1;
    int64_t m_fileSize = 0;
    int32_t m_startMs = 0;
    std::vector<IndexEntry> m_index;
    std::vector<int64_t> m_impossibleEntries;
    int64_t m_position = kFramesOffset;
    std::unique_ptr<uint8_t[]> m_buffer; // grows to a frame's length and 128 bytes
    size_t m_bufferSize = 0;
};
