#include "ze_rec_read.h"

#include "DebugTrace.h"
#include "LittleEndian.h"
#include "ReadProblemReport.h"
#include "RecordingMath.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>

using namespace wuv;

namespace {

constexpr size_t kWindowSize = 65536;
// A chunk walk reads at most this many chunk headers.
constexpr int kMaxChunks = 5;
// How far from its end a file's tail is walked at most (bytes), and how
// many index entries that do not match their packets are looked at there.
constexpr int64_t kTailReach = 8 << 20;
constexpr int kMaxTailMismatches = 256;

// Results of the chunk walk.
constexpr int kNeedsRepair = -2;

bool TagIs(const uint8_t* bytes, const char* tag)
{
    return std::memcmp(bytes, tag, 4) == 0;
}

// Up to `size` bytes at `offset`, through the blocks the file's other
// readers share once the handle has them.
size_t ReadShared(ze_wuv_handle* h, int64_t offset, uint8_t* out, size_t size)
{
    const int fd = h->file.Get();
    return h->blocks ? h->blocks->Read(fd, offset, out, size) : ReadFileAt(fd, offset, out, size);
}

// Bytes of the file through the handle's window; for reads of more than a
// window, without it.
bool ReadBytes(ze_wuv_handle* h, int64_t offset, uint8_t* out, size_t size)
{
    if (size > kWindowSize) return ReadShared(h, offset, out, size) == size;
    const int64_t end = offset + static_cast<int64_t>(size);
    if (offset < h->window_start || end > h->window_start + static_cast<int64_t>(h->window_length)) {
        if (!h->window) h->window = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize);
        h->window_start = offset;
        h->window_length = ReadShared(h, offset, h->window.get(), kWindowSize);
        if (h->window_length < size) return false;
    }
    std::memcpy(out, h->window.get() + (offset - h->window_start), size);
    return true;
}

// The checks of ze_wuv_check_packet_header, without its log lines.
bool IsPacketHeader(const wuv_file_info& info, const WuvPacketHeader& header)
{
    return header.TagMatchesType() && header.fix_file_flag == info.fix_file_flag() && header.frame_len > 0 &&
           header.frame_len < info.total_size() && header.offset >= kDataStart &&
           header.offset < info.total_size();
}

// The first index entry whose packet lies behind `offset`.
int EntryAfter(const ze_wuv_handle* h, int64_t offset)
{
    const auto next = std::upper_bound(h->idx_arr.begin(), h->idx_arr.end(), offset,
                                       [](int64_t at, const WuvPacketHeader& e) { return at < e.offset; });
    return static_cast<int>(next - h->idx_arr.begin());
}

// Moves the stream; the frame order stays (a jump, a seek restarts it).
void MoveTo(ze_wuv_handle* h, int64_t position)
{
    h->position = position;
    h->next_idx_offset = EntryAfter(h, position - 1);
    h->at_key = -1;
}

// Walks the chunks from 16: 0, -1 for a file that is damaged, -2 for one
// that needs repair.
int ReadChunks(ze_wuv_handle* h)
{
    const char* path = h->path.c_str();
    const int fd = h->file.Get();
    int64_t at = kFirstChunk;
    bool haveHead = false;
    bool haveIndex = false;
    uint32_t dataLength = 0;
    bool haveData = false;
    for (int chunk = 0; chunk < kMaxChunks && !haveData; ++chunk) {
        uint8_t header[kChunkHeaderSize];
        if (!ReadFileExactly(fd, at, header, sizeof header)) {
            DebugTrace("%s, err while read tag", path);
            return -1;
        }
        const uint32_t length = Le32(header + 4);
        const int64_t payload = at + static_cast<int64_t>(kChunkHeaderSize);
        if (TagIs(header, "head")) {
            if (length != kFileInfoSize || !ReadFileExactly(fd, payload, h->file_info.raw, kFileInfoSize)) {
                DebugTrace("%s, err while get header, tag len=%u, except=%u", path, length, kFileInfoSize);
                return -1;
            }
            haveHead = true;
            const wuv_file_info& info = h->file_info;
            if (info.chn_arrlen() == 0 || info.fix_file_flag() == 0) {
                DebugTrace("%s, err while get file info, vmask=0x%x, chn_arrlen=%d, fix_file_flag=0x%x", path,
                           static_cast<unsigned>(info.vmask()), info.chn_arrlen(), info.fix_file_flag());
                return -1;
            }
            // A channel mask of none is not believed: the packets tell.
            h->mask_from_index = info.vmask() == 0;
            const bool closed =
                info.close_time() != 0 && (info.end_pts() != 0 || info.state() < 0) && info.used_size() != 0;
            if (!closed) {
                DebugTrace("%s, err while get stat info, need fix, open/close=%d/%d, pts=%" PRId64 "/%" PRId64
                           ", sz=%d/%d",
                           path, info.open_time(), info.close_time(), info.begin_pts(), info.end_pts(),
                           info.used_size(), info.total_size());
                return kNeedsRepair;
            }
        } else if (TagIs(header, "idx1")) {
            if (length > kMaxIndexBytes) {
                DebugTrace("%s, tag_len=%u sizeof(hand->idx_arr)=%u", path, length, kMaxIndexBytes);
                break;
            }
            if (length == 0) break;
            std::vector<uint8_t> raw(length);
            if (!ReadFileExactly(fd, payload, raw.data(), raw.size())) {
                DebugTrace("%s, err while get idx content", path);
                return -1;
            }
            // Entries that cannot be packet headers of this file (a zeroed or
            // damaged index) are left out: they would only name channels
            // and key frames that are not there.
            h->idx_arr.clear();
            for (size_t e = 0; e + kPacketHeaderSize <= raw.size(); e += kPacketHeaderSize) {
                const WuvPacketHeader entry = WuvPacketHeader::Parse(raw.data() + e);
                if (IsPacketHeader(h->file_info, entry)) h->idx_arr.push_back(entry);
            }
            haveIndex = true;
        } else if (TagIs(header, "zero")) {
            // Skipped by its length.
        } else if (TagIs(header, "data")) {
            if (payload != kDataStart) {
                DebugTrace("%s, err while get data offset, off=%" PRId64 ", except=%" PRId64, path, payload,
                           kDataStart);
                return haveHead ? kNeedsRepair : -1;
            }
            dataLength = length;
            haveData = true;
        } else {
            DebugTrace("%s, while while read err tag=0x%02x%02x%02x%02x", path, header[0], header[1],
                       header[2], header[3]);
            // Behind valid file information, a front area that bytes moved
            // leaves the packets to be found by the repair.
            return haveHead ? kNeedsRepair : -1;
        }
        at = payload + length;
    }
    if (!haveHead) {
        DebugTrace("%s, err find no header/idx1/data", path);
        return -1;
    }
    if (!haveIndex) {
        DebugTrace("%s, err idx1, need fix", path);
        return kNeedsRepair;
    }
    if (!haveData || dataLength == 0) {
        DebugTrace("%s, err find no header/idx1/data", path);
        return -1;
    }
    return 0;
}

// What a scan of the packets found.
struct ScanResult
{
    int64_t validPackets = 0;
    int64_t usedSize = 0;    // just behind the last valid packet
};

// Rebuilds the index and the derived file information from the packets,
// passing over damage to the next valid packet.
ScanResult ScanPackets(ze_wuv_handle* h)
{
    wuv_file_info& info = h->file_info;
    h->idx_arr.clear();
    ScanResult result;
    result.usedSize = kDataStart;
    bool indexFull = false;
    MoveTo(h, kDataStart);
    h->order.Restart();
    for (;;) {
        WuvPacketHeader header;
        if (ze_wuv_next_packet(h, &header, &h->repair_skips) != 0) break;
        const int64_t end = h->position + header.frame_len;
        if (end > h->file_size) break; // cut inside its payload
        h->position = end;
        ++result.validPackets;
        result.usedSize = end;
        if (header.frameType == WUV_KEY_FRAME || header.frameType == WUV_ALARM_PACKET) {
            if (h->idx_arr.size() < kMaxIndexEntries) {
                h->idx_arr.push_back(header);
            } else if (!indexFull) {
                indexFull = true;
                DebugTrace("%s, index full at %u entries, later key frames are not indexed", h->path.c_str(),
                           kMaxIndexEntries);
            }
            if (header.frameType == WUV_ALARM_PACKET && info.state() == 0) info.set_state(1);
        }
        if (info.begin_pts() == 0) info.set_begin_pts(header.pts);
        // A time that cannot be the recording's does not end it.
        if (header.pts > info.end_pts() && PtsNear(header.pts, info.begin_pts()))
            info.set_end_pts(header.pts);
    }
    return result;
}

// The file information the index implies: sub-stream, channel and alarm
// masks.
void DeriveMasks(ze_wuv_handle* h)
{
    wuv_file_info& info = h->file_info;
    uint32_t streams = 0;
    uint64_t channels = 0;
    uint64_t alarms = info.alarm_mask();
    bool anyAlarm = false;
    for (const WuvPacketHeader& entry : h->idx_arr) {
        if (entry.frameType == WUV_KEY_FRAME) {
            // By the channel rule, so packed channel bytes count for their
            // sub-stream.
            streams |= 1u << entry.SubStream() % 32;
            channels |= uint64_t{1} << ((entry.SubStream() & 3) * 16 + (entry.Channel() & 15));
        } else if (entry.frameType == WUV_ALARM_PACKET) {
            anyAlarm = true;
            const int bit = AlarmMaskBit(entry.chn);
            if (bit >= 0 && (alarms & (uint64_t{1} << bit)) == 0) {
                alarms |= uint64_t{1} << bit;
                DebugTrace("[ze_wuv_write_close]read(%d_%d)->alarm_mask:0x%" PRIx64, entry.sub_stream,
                           entry.chn, alarms);
            }
        }
    }
    if (streams != 0) info.set_stream_mask(streams);
    if (channels != 0) info.set_vmask(channels);
    if (anyAlarm && info.state() == 0) info.set_state(1);
    info.set_alarm_mask(alarms);
}

// The repair, in memory only: 0 when valid packets were found, else -1.
int ze_wuv_file_fix(ze_wuv_handle* h)
{
    DebugTrace("ze_wuv_file_fix--0--");
    wuv_file_info& info = h->file_info;
    const ScanResult scan = ScanPackets(h);
    info.set_used_size(static_cast<int32_t>(std::min<int64_t>(scan.usedSize, INT32_MAX)));
    info.set_close_time(static_cast<int32_t>(info.end_pts() / 1000000));
    DebugTrace("idx_count=%d", static_cast<int>(h->idx_arr.size()));
    if (scan.validPackets == 0) {
        // Nothing to rebuild from: the file stays as it is.
        DebugTrace("%s, no valid packet, left as it is", h->path.c_str());
        return -1;
    }
    DeriveMasks(h);
    h->repaired = true;
    return 0;
}

bool IsCandidate(const uint8_t* bytes)
{
    return bytes[1] == '.' && bytes[2] == '.' && bytes[0] == bytes[3];
}

// Whether behind the packet at `at` the file ends (or a header the end
// cuts begins), or the next packet of the file follows: a valid header that
// names the offset this one's names plus its length.
bool FollowedByPacket(ze_wuv_handle* h, int64_t at, const WuvPacketHeader& header)
{
    const int64_t next = at + kPacketHeaderSize + header.frame_len;
    if (next + static_cast<int64_t>(kPacketHeaderSize) > h->file_size) return next <= h->file_size;
    uint8_t bytes[kPacketHeaderSize];
    if (!ReadBytes(h, next, bytes, sizeof bytes)) return false;
    const WuvPacketHeader following = WuvPacketHeader::Parse(bytes);
    return IsPacketHeader(h->file_info, following) &&
           following.offset == int64_t{header.offset} + kPacketHeaderSize + header.frame_len;
}

// The first valid packet from `from` on that starts before `limit`: a
// valid header that names its own offset, or one that bytes inserted
// before it moved, whose packet the next confirms.
std::optional<int64_t> FindPacket(ze_wuv_handle* h, int64_t from, int64_t limit)
{
    limit = std::min(limit, h->file_size - static_cast<int64_t>(kPacketHeaderSize) + 1);
    std::vector<uint8_t> block(kWindowSize);
    // Blocks overlap by a header, so none is missed at a block's edge.
    for (int64_t at = from; at < limit;) {
        const size_t got = ReadFileAt(h->file.Get(), at, block.data(), block.size());
        if (got < kPacketHeaderSize) break;
        for (size_t i = 0; i + kPacketHeaderSize <= got && at + static_cast<int64_t>(i) < limit; ++i) {
            const uint8_t* bytes = block.data() + i;
            if (!IsCandidate(bytes)) continue;
            const WuvPacketHeader header = WuvPacketHeader::Parse(bytes);
            const int64_t candidate = at + static_cast<int64_t>(i);
            if (!IsPacketHeader(h->file_info, header)) continue;
            if (header.offset != candidate && !FollowedByPacket(h, candidate, header)) continue;
            return candidate;
        }
        at += static_cast<int64_t>(got - kPacketHeaderSize + 1);
    }
    return std::nullopt;
}

// Whether the valid header at `at` claims a length that runs over the
// packets behind it: none follows the bytes it claims, while one lies
// inside them.
bool LengthRunsOver(ze_wuv_handle* h, int64_t at, const WuvPacketHeader& header)
{
    if (FollowedByPacket(h, at, header)) return false;
    const int64_t claimed = at + kPacketHeaderSize + int64_t{header.frame_len};
    return FindPacket(h, at + 1, std::min(claimed, h->file_size)).has_value();
}

// Where a valid header read at `at` lies from the offset it names: zero,
// or the bytes inserted (or lost) before it.
int64_t ShiftOf(int64_t at, const WuvPacketHeader& header)
{
    return at - int64_t{header.offset};
}

// The stream a packet belongs to, for the frame order: its kind, channel and
// sub-stream.
int64_t StreamOf(const WuvPacketHeader& header)
{
    return int64_t{header.frameType} << 16 | header.Channel() << 8 | header.SubStream();
}

// The first valid packet from `from` on that starts before `limit`, past
// damage, as the frame order sees it; the stream is left behind its header.
std::optional<CFrameOrder::TimedFrame> TimedPacketFrom(ze_wuv_handle* h, int64_t from, int64_t limit)
{
    for (int64_t at = from; at < limit;) {
        h->position = at;
        WuvPacketHeader header;
        const int read = ze_wuv_read_frame_header(h, &header);
        if (read == -1) return std::nullopt;
        if (read == 0)
            return CFrameOrder::TimedFrame{at, h->position + header.frame_len, header.pts,
                                           ShiftOf(at, header), StreamOf(header)};
        const std::optional<int64_t> found = FindPacket(h, at + 1, limit);
        if (!found) return std::nullopt;
        at = *found;
    }
    return std::nullopt;
}

} // namespace

int ze_wuv_open(ze_wuv_handle** handle, const char* path, const wuv_file_info** info, int mode)
{
    if (handle == nullptr || path == nullptr || path[0] == '\0') return -1;
    *handle = nullptr;
    auto h = std::make_unique<ze_wuv_handle>();
    h->path = path;
    off_t size = 0;
    h->file = OpenRegularFile(path, O_RDONLY, &size);
    if (!h->file.IsOpen()) {
        ReportUnreadable(path, errno);
        DebugTrace("%s, err while open file", path);
        return -1;
    }
    h->file_size = size;
    if (!ReadFileExactly(h->file.Get(), 0, h->begin, sizeof h->begin) || !TagIs(h->begin, kMagic)) return -1;
    int result = ReadChunks(h.get());
    if (result == 0 && h->mask_from_index) {
        // The channels the index's key frames name, else the packets'.
        DeriveMasks(h.get());
        if (h->file_info.vmask() == 0) result = kNeedsRepair;
    }
    if ((result == kNeedsRepair && mode == ZE_WUV_REPAIR) || mode == ZE_WUV_REBUILD) {
        result = ze_wuv_file_fix(h.get());
    }
    if (result < 0) {
        DebugTrace("%s, err while read begin info", path);
        return result;
    }
    h->blocks = CSharedFileBlocks::Of(h->file.Get());
    ze_wuv_rewind(h.get());
    if (info != nullptr) *info = &h->file_info;
    *handle = h.release();
    return 0;
}

int ze_wuv_close(ze_wuv_handle* handle)
{
    delete handle;
    return 0;
}

int ze_wuv_check_packet_header(const ze_wuv_handle* h, const WuvPacketHeader& header)
{
    const wuv_file_info& info = h->file_info;
    if (!header.TagMatchesType()) {
        DebugTrace("ze_wuv_check_packet_header err 1! header->frameType[%d], header->tag[%d,%d,%d,%d]",
                   header.frameType, static_cast<int8_t>(header.tag[0]), static_cast<int8_t>(header.tag[1]),
                   static_cast<int8_t>(header.tag[2]), static_cast<int8_t>(header.tag[3]));
        return -1;
    }
    if (header.fix_file_flag != info.fix_file_flag()) {
        DebugTrace("ze_wuv_check_packet_header err 2! header->fix_file_flag[%d]",
                   static_cast<int>(header.fix_file_flag));
        return -1;
    }
    if (header.frame_len <= 0 || header.frame_len >= info.total_size()) {
        DebugTrace("ze_wuv_check_packet_header err 3! header->frame_len[%d] hand->file_info.total_size[%d]",
                   header.frame_len, info.total_size());
        return -1;
    }
    if (header.offset < kDataStart || header.offset >= info.total_size()) {
        DebugTrace("ze_wuv_check_packet_header err 4! header->offset[%d] hand->file_info.total_size[%d]",
                   header.offset, info.total_size());
        return -1;
    }
    return 0;
}

int ze_wuv_read_frame_header(ze_wuv_handle* h, WuvPacketHeader* header)
{
    uint8_t bytes[kPacketHeaderSize];
    if (!ReadBytes(h, h->position, bytes, sizeof bytes)) return -1;
    const WuvPacketHeader read = WuvPacketHeader::Parse(bytes);
    if (ze_wuv_check_packet_header(h, read) != 0) return -2;
    if (LengthRunsOver(h, h->position, read)) {
        DebugTrace("%s, packet at %" PRId64 " claims %d bytes over the packets behind it", h->path.c_str(),
                   h->position, read.frame_len);
        return -2;
    }
    *header = read;
    h->position += kPacketHeaderSize;
    return 0;
}

int ze_wuv_read_frame_buffer(ze_wuv_handle* h, const WuvPacketHeader& header, uint8_t* buffer, size_t size)
{
    const size_t length = static_cast<size_t>(header.frame_len);
    if (length > size) {
        ze_wuv_skip_frame(h, header);
        return -4;
    }
    if (!ReadBytes(h, h->position, buffer, length)) {
        DebugTrace("read_frame_buffer, rc=%d header->frame_len=%d",
                   static_cast<int>(std::max<int64_t>(h->file_size - h->position, 0)), header.frame_len);
        return -3;
    }
    ze_wuv_skip_frame(h, header);
    return 0;
}

void ze_wuv_skip_frame(ze_wuv_handle* h, const WuvPacketHeader& header)
{
    h->position += header.frame_len;
    h->next_idx_offset = EntryAfter(h, h->position - header.frame_len - kPacketHeaderSize);
    h->at_key = -1;
}

int ze_wuv_resync(ze_wuv_handle* h, int64_t* skipped)
{
    const int64_t from = h->position;
    const std::optional<int64_t> found = FindPacket(h, from + 1, h->file_size);
    if (!found) return -1;
    MoveTo(h, *found);
    if (skipped != nullptr) *skipped = *found - from;
    return 0;
}

int ze_wuv_next_packet(ze_wuv_handle* h, WuvPacketHeader* header, std::vector<ze_wuv_handle::skip>* passed)
{
    for (;;) {
        const int64_t at = h->position;
        const int read = ze_wuv_read_frame_header(h, header);
        if (read == -1) return -1;
        if (read != 0) {
            int64_t skipped = 0;
            if (ze_wuv_resync(h, &skipped) != 0) return -2;
            passed->push_back({at, skipped});
            continue;
        }
        // Packets out of their place in time or copied from elsewhere are
        // passed over; the packets behind tell.
        const int nextEntry = h->next_idx_offset;
        const std::optional<int64_t> runEnd = h->order.OutOfPlaceUntil(
            {at, at + kPacketHeaderSize + header->frame_len, header->pts, ShiftOf(at, *header), StreamOf(*header)},
            [h](int64_t from, int64_t limit) { return TimedPacketFrom(h, from, limit); });
        h->next_idx_offset = nextEntry;
        h->position = at + kPacketHeaderSize;
        if (runEnd) {
            DebugTrace("%s, packets at %" PRId64 "-%" PRId64 " out of their place in time", h->path.c_str(),
                       at, *runEnd);
            passed->push_back({at, *runEnd - at});
            MoveTo(h, *runEnd);
            continue;
        }
        return 0;
    }
}

void ze_wuv_rewind(ze_wuv_handle* h)
{
    MoveTo(h, kDataStart);
    h->order.Restart();
}

namespace {

// True when the file holds the entry's packet header as the entry has it.
bool EntryMatchesFile(const ze_wuv_handle* h, const WuvPacketHeader& entry)
{
    uint8_t bytes[kPacketHeaderSize];
    uint8_t stored[kPacketHeaderSize];
    entry.Store(stored);
    if (ze_wuv_check_packet_header(h, entry) == 0 &&
        ReadFileExactly(h->file.Get(), entry.offset, bytes, sizeof bytes) &&
        std::memcmp(bytes, stored, sizeof bytes) == 0) {
        return true;
    }
    DebugTrace("%s, index entry at %d does not match its packet", h->path.c_str(), entry.offset);
    return false;
}

// The entry's packet, when it matches the file and its payload fits:
// delivered and the stream left behind it.
bool DeliverEntry(ze_wuv_handle* h, int index, WuvPacketHeader* header, uint8_t* buffer, size_t size)
{
    const WuvPacketHeader& entry = h->idx_arr[static_cast<size_t>(index)];
    const int64_t payload = entry.offset + static_cast<int64_t>(kPacketHeaderSize);
    const size_t length = static_cast<size_t>(entry.frame_len);
    if (!EntryMatchesFile(h, entry) || length > size || !ReadBytes(h, payload, buffer, length)) return false;
    h->position = payload + entry.frame_len;
    h->next_idx_offset = index + 1;
    h->at_key = index;
    h->order.Restart(entry.pts, 0);
    if (header != nullptr) *header = entry;
    return true;
}

} // namespace

int ze_wuv_seek(ze_wuv_handle* h, int64_t pts, const ze_wuv_entry_filter& accept)
{
    // Candidates in the order they are preferred: at or before the target
    // from the latest back, then after it from the earliest on.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < h->idx_arr.size(); ++i) {
        if (accept(h->idx_arr[i])) candidates.push_back(i);
    }
    const auto preferred = [&](size_t a, size_t b) {
        const int64_t pa = h->idx_arr[a].pts;
        const int64_t pb = h->idx_arr[b].pts;
        const bool beforeA = pa <= pts;
        const bool beforeB = pb <= pts;
        if (beforeA != beforeB) return beforeA;
        if (pa != pb) return beforeA ? pa > pb : pa < pb;
        return a < b;
    };
    std::sort(candidates.begin(), candidates.end(), preferred);
    for (size_t i : candidates) {
        if (!EntryMatchesFile(h, h->idx_arr[i])) continue;
        MoveTo(h, h->idx_arr[i].offset);
        h->order.Restart();
        DebugTrace("%s, seek ok, pts=%d", h->path.c_str(), static_cast<int>(pts / 1000000));
        return 0;
    }
    DebugTrace("%s, seek err, pts=%d", h->path.c_str(), static_cast<int>(pts / 1000000));
    return -1;
}

int ze_wuv_read_forward_iframe(ze_wuv_handle* h, const ze_wuv_entry_filter& accept, WuvPacketHeader* header,
                               uint8_t* buffer, size_t size)
{
    const int count = static_cast<int>(h->idx_arr.size());
    for (int i = h->at_key >= 0 ? h->at_key + 1 : h->next_idx_offset; i < count; ++i) {
        if (accept(h->idx_arr[static_cast<size_t>(i)]) && DeliverEntry(h, i, header, buffer, size)) return 0;
    }
    DebugTrace("ze_wuv_read_forward_iframe %s err, next_idx_offset=%d", h->path.c_str(), h->next_idx_offset);
    return -1;
}

int ze_wuv_read_backward_iframe(ze_wuv_handle* h, const ze_wuv_entry_filter& accept, WuvPacketHeader* header,
                                uint8_t* buffer, size_t size)
{
    for (int i = (h->at_key >= 0 ? h->at_key : h->next_idx_offset) - 1; i >= 0; --i) {
        if (accept(h->idx_arr[static_cast<size_t>(i)]) && DeliverEntry(h, i, header, buffer, size)) return 0;
    }
    DebugTrace("ze_wuv_read_backward_iframe %s err, next_idx_offset=%d", h->path.c_str(), h->next_idx_offset);
    return -1;
}

bool ze_wuv_read_tail(ze_wuv_handle* h, int64_t end, const ze_wuv_entry_filter& accept, ze_wuv_tail* tail)
{
    const int64_t position = h->position;
    const int nextEntry = h->next_idx_offset;
    const int atKey = h->at_key;
    const CFrameOrder order = h->order;
    end = std::min(end, h->file_size);
    // Every stream's last pictures lie behind its last key frame: from the
    // earliest of those that the file holds as indexed, not too far back.
    const int64_t reach = std::max(kDataStart, end - kTailReach);
    std::vector<std::pair<int, int>> streams; // channel and sub-stream seen
    std::optional<int64_t> from;
    std::optional<int64_t> fromPts;
    // A damaged index is not read through entry by entry.
    int mismatches = 0;
    for (size_t i = h->idx_arr.size(); i-- > 0 && mismatches < kMaxTailMismatches;) {
        const WuvPacketHeader& entry = h->idx_arr[i];
        if (entry.frameType != WUV_KEY_FRAME || entry.offset < reach || entry.offset >= end) continue;
        const std::pair<int, int> stream{entry.Channel() & 15, entry.SubStream()};
        if (std::find(streams.begin(), streams.end(), stream) != streams.end()) continue;
        if (!EntryMatchesFile(h, entry)) {
            ++mismatches;
            continue;
        }
        streams.push_back(stream);
        from = entry.offset;
        fromPts = entry.pts;
    }
    MoveTo(h, from.value_or(reach));
    h->order.Restart(fromPts, 0);
    *tail = ze_wuv_tail{};
    std::vector<ze_wuv_handle::skip> passed;
    bool any = false;
    WuvPacketHeader header;
    while (h->position < end && ze_wuv_next_packet(h, &header, &passed) == 0) {
        const int64_t packetEnd = h->position + header.frame_len;
        if (packetEnd > h->file_size) break; // cut inside its payload
        h->position = packetEnd;
        any = true;
        tail->whole_end = packetEnd;
        if (!accept(header)) continue;
        tail->latest_packet = std::max(tail->latest_packet.value_or(header.pts), header.pts);
        if (header.frameType == WUV_KEY_FRAME || header.frameType == WUV_VIDEO_FRAME)
            tail->latest_picture = std::max(tail->latest_picture.value_or(header.pts), header.pts);
    }
    h->position = position;
    h->next_idx_offset = nextEntry;
    h->at_key = atKey;
    h->order = order;
    return any;
}
