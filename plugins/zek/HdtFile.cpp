/*
 * Reads the .hdt container read-only. Open reads the whole header in one read, keeps the start
 * time and the index up to its first entry of offset 0, and lists entries with an impossible
 * second by their place in the header. ReadFrame and HeadAt both check a 16-byte head through
 * ReadHead, which refuses lengths above kMaxFrameLength and frames that run past the file.
 * ReadFrame moves the position behind the frame into a reused buffer, so a frame's data lasts only
 * until the next read. FindFrame scans byte by byte for a plausible head that is followed by
 * another one or by the file's end.
 */
#include "HdtFile.h"

#include "LittleEndian.h"
#include "RegularFile.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kHeadBytes = 16;
constexpr size_t kIndexOffset = 40;
constexpr size_t kIndexEntries = 25000;
constexpr int32_t kSecondsOfADay = 86400;
constexpr size_t kInitialBuffer = 262144;
constexpr size_t kBufferSlack = 128;
constexpr int32_t kVideoKind = 1;
constexpr int32_t kSoundKind = 2;
constexpr size_t kScanBlock = 65536;

} // namespace

CHdtFile::~CHdtFile()
{
    Close();
}

CHdtFile::Result CHdtFile::Open(const char* path)
{
    Close();
    off_t size = 0;
    CFileDescriptor file = OpenRegularFile(path, O_RDONLY, &size);
    if (!file.IsOpen()) return kNotOpened;
    const auto header = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kFramesOffset));
    if (!ReadFileExactly(file.Get(), 0, header.get(), static_cast<size_t>(kFramesOffset)))
        return kShortHeader;
    m_startMs = LeI32(header.get() + static_cast<size_t>(kStartTimeOffset));
    // The index ends at its first empty entry, or when the header is full.
    for (size_t i = 0; i < kIndexEntries; ++i) {
        // Entry i lies at 40 + 8 * i, so 25000 entries end at 200040, exactly where the frames
        // begin: the index fills the header.
        const uint8_t* entry = header.get() + kIndexOffset + i * static_cast<size_t>(kIndexEntrySize);
        const uint32_t offset = Le32(entry);
        if (offset == 0) break;
        const int32_t second = LeI32(entry + 4);
        // Seconds 0 to 86400 are kept, the end of the day included; negative or larger ones go to
        // the impossible list, and the walk goes on.
        if (second >= 0 && second <= kSecondsOfADay) {
            m_index.push_back({offset, second});
        } else {
            m_impossibleEntries.push_back(
                static_cast<int64_t>(kIndexOffset + i * static_cast<size_t>(kIndexEntrySize)));
        }
    }
    // The descriptor is kept only once the header is read whole; m_fileSize is the size
    // OpenRegularFile gave at the open.
    m_fd = file.Release();
    m_fileSize = size;
    m_position = kFramesOffset;
    m_buffer = std::make_unique_for_overwrite<uint8_t[]>(kInitialBuffer);
    m_bufferSize = kInitialBuffer;
    return kOk;
}

void CHdtFile::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_index.clear();
    m_impossibleEntries.clear();
    m_buffer.reset();
    m_bufferSize = 0;
}

CHdtFile::Result CHdtFile::ReadHead(int64_t offset, Head& head)
{
    uint8_t raw[kHeadBytes];
    if (m_fd < 0) return kNotOpen;
    if (!ReadFileExactly(m_fd, offset, raw, sizeof raw)) return kReadFailure;
    // The head holds kind, length, time of day and flags, little-endian, at bytes 0, 4, 8 and 12.
    head = {LeI32(raw), Le32(raw + 4), LeI32(raw + 8), LeI32(raw + 12)};
    if (head.length > kMaxFrameLength) return kFrameTooLong;
    // With the length at most 1048575, the sum cannot overflow; a frame reaching past the file
    // counts as a read failure.
    if (offset + static_cast<int64_t>(kHeadBytes + head.length) > m_fileSize) return kReadFailure;
    return kOk;
}

CHdtFile::Result CHdtFile::ReadFrame(Frame& frame)
{
    Head head{};
    if (const Result result = ReadHead(m_position, head); result != kOk) return result;
    frame.offset = m_position;
    frame.video = head.kind == kVideoKind;
    // The flags' units digit 1 marks a key frame and its tens digit counts text records: flags 31
    // is a key frame with 3 records.
    frame.key = frame.video && head.flags % 10 == 1;
    frame.timeOfDayMs = head.timeOfDayMs;
    // Video frames end in their text records, when they are fewer than the bytes.
    const int records = head.flags / 10;
    // Records are split off only when their bytes are fewer than the length: 3 records take 216
    // bytes, so the length must exceed 216.
    frame.recordCount = frame.video && records > 0 && records <= kMaxRecords &&
                                static_cast<uint32_t>(records) * kRecordSize < head.length
                            ? records
                            : 0;
    const uint32_t recordBytes = static_cast<uint32_t>(frame.recordCount) * kRecordSize;
    // The buffer only grows, to a frame's length plus 128 bytes, and is never shrunk while the
    // file is open.
    if (head.length + kBufferSlack > m_bufferSize) {
        m_bufferSize = head.length + kBufferSlack;
        m_buffer = std::make_unique_for_overwrite<uint8_t[]>(m_bufferSize);
    }
    // On a failed read the position stays at the head, so the caller can scan on from there.
    if (!ReadFileExactly(m_fd, m_position + static_cast<int64_t>(kHeadBytes), m_buffer.get(), head.length)) {
        return kReadFailure;
    }
    frame.data = m_buffer.get();
    frame.length = head.length - recordBytes;
    frame.records = m_buffer.get() + frame.length;
    m_position += static_cast<int64_t>(kHeadBytes + head.length);
    return kOk;
}

std::optional<CHdtFile::FrameHead> CHdtFile::HeadAt(int64_t offset)
{
    Head head{};
    // Offsets inside the header are never frames.
    if (offset < kFramesOffset || ReadHead(offset, head) != kOk) return std::nullopt;
    const bool video = head.kind == kVideoKind;
    return FrameHead{video, video && head.flags % 10 == 1, head.timeOfDayMs, head.length,
                     offset + static_cast<int64_t>(kHeadBytes + head.length)};
}

bool CHdtFile::IsKeyFrameAt(int64_t offset)
{
    const std::optional<FrameHead> head = HeadAt(offset);
    return head && head->key;
}

bool CHdtFile::LooksLikeFrame(int64_t offset, const Head& head,
                              const std::function<bool(int32_t)>& timeFits) const
{
    const int records = head.flags / 10;
    // Unlike ReadFrame, a candidate needs a known kind, a units digit of 0 or 1 in non-negative
    // flags, at least one byte and a time within the day.
    return (head.kind == kVideoKind || head.kind == kSoundKind) && head.flags >= 0 && head.flags % 10 <= 1 &&
           records <= kMaxRecords && head.length > 0 && head.length <= kMaxFrameLength &&
           offset + static_cast<int64_t>(kHeadBytes + head.length) <= m_fileSize && head.timeOfDayMs >= 0 &&
           head.timeOfDayMs < kSecondsOfADay * 1000 && timeFits(head.timeOfDayMs);
}

int64_t CHdtFile::FindFrame(int64_t from, const std::function<bool(int32_t)>& timeFits, int64_t limit)
{
    if (m_fd < 0) return -1;
    std::vector<uint8_t> block(kScanBlock);
    for (int64_t at = std::max(from, kFramesOffset);
         at + static_cast<int64_t>(kHeadBytes) <= m_fileSize && at < limit;) {
        const size_t got = ReadFileAt(m_fd, at, block.data(), block.size());
        if (got < kHeadBytes) return -1;
        for (size_t i = 0; i + kHeadBytes <= got; ++i) {
            const uint8_t* raw = block.data() + i;
            const Head head{LeI32(raw), Le32(raw + 4), LeI32(raw + 8), LeI32(raw + 12)};
            const int64_t offset = at + static_cast<int64_t>(i);
            if (offset >= limit) return -1;
            if (!LooksLikeFrame(offset, head, timeFits)) continue;
            // The frame behind it must begin where this one ends, unless
            // the file ends there (or inside its head: cut short).
            const int64_t next = offset + static_cast<int64_t>(kHeadBytes + head.length);
            uint8_t bytes[kHeadBytes];
            // When no whole head fits behind the candidate, or it cannot be read, the candidate
            // alone is enough.
            if (next + static_cast<int64_t>(kHeadBytes) > m_fileSize ||
                !ReadFileExactly(m_fd, next, bytes, sizeof bytes))
                return offset;
            const Head following{LeI32(bytes), Le32(bytes + 4), LeI32(bytes + 8), LeI32(bytes + 12)};
            if (LooksLikeFrame(next, following, timeFits)) return offset;
        }
        // On past what was looked at; a head cut by the block's end is seen from the next.
        at += static_cast<int64_t>(got - kHeadBytes + 1);
    }
    return -1;
}
