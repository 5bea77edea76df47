#pragma once

// The Wuv container's layout. A file begins with a fixed front area of
// 0x500000 bytes: a 16-byte begin record ("wuv_" and 12 bytes of the
// recorder's), the chunk "head" (2048 bytes of file information), the chunk
// "idx1" (a copy of the header of every key-frame and alarm packet, in file
// order), the chunk "zero" (padding) and the header of the chunk "data",
// whose payload starts at 0x500000. The packets follow back to back, each a
// 28-byte header and its payload. Every number is little-endian; values are
// read and written at byte offsets, never through a struct laid over bytes.

#include <cstddef>
#include <cstdint>

namespace wuv {

inline constexpr char kMagic[4] = {'w', 'u', 'v', '_'};
inline constexpr size_t kBeginRecordSize = 16;
inline constexpr int64_t kFirstChunk = 16;
inline constexpr size_t kChunkHeaderSize = 8;
inline constexpr uint32_t kFileInfoSize = 2048;
inline constexpr int64_t kIndexChunk = kFirstChunk + kChunkHeaderSize + kFileInfoSize; // 2072
inline constexpr int64_t kDataStart = 0x500000;
inline constexpr int64_t kDataChunk = kDataStart - kChunkHeaderSize;
inline constexpr uint32_t kPacketHeaderSize = 28;
inline constexpr uint32_t kMaxIndexEntries = 187170;
inline constexpr uint32_t kMaxIndexBytes = kMaxIndexEntries * kPacketHeaderSize; // 5,240,760

enum WuvFrameType : uint8_t
{
    WUV_KEY_FRAME = 0,
    WUV_VIDEO_FRAME = 1,
    WUV_AUDIO_FRAME = 2,
    WUV_INFO_PACKET = 3,
    WUV_ALARM_PACKET = 4,
};

// The tag a packet of `frameType` carries ("i..i", "p..p", "a..a", "b..b",
// "l..l"; "a..a" for any other type).
const char* TagOfType(int frameType);

// The 2048 bytes of file information (payload of "head"). Fields this
// system does not interpret are kept as they are when the chunk is written
// again.
struct wuv_file_info
{
    uint8_t raw[kFileInfoSize] = {};

    // 1 when the file holds alarm packets; negative when the end time stamps
    // were cleared on purpose.
    int32_t state() const;
    void set_state(int32_t value);
    // Bit s: key frames of sub-stream s exist (3: main and second stream).
    uint32_t stream_mask() const;
    void set_stream_mask(uint32_t value);
    // Bit (s x 16 + c): channel c has key frames in sub-stream s.
    uint64_t vmask() const;
    void set_vmask(uint64_t value);
    // The file's mark, repeated in every packet header.
    uint32_t fix_file_flag() const;
    // The two recorder texts, 16 bytes each, as recorded.
    const uint8_t* first_text() const { return raw + 32; }
    const uint8_t* second_text() const { return raw + 64; }
    uint64_t alarm_mask() const;
    void set_alarm_mask(uint64_t value);
    int32_t chn_arrlen() const;
    int32_t open_time() const;
    int32_t close_time() const; // seconds since 1970; 0 while the file is open
    void set_close_time(int32_t value);
    int64_t begin_pts() const; // microseconds since 1970, the recorder's clock read as UTC
    void set_begin_pts(int64_t value);
    int64_t end_pts() const;
    void set_end_pts(int64_t value);
    int32_t used_size() const; // just after the last valid packet
    void set_used_size(int32_t value);
    int32_t total_size() const; // every packet length and offset lies below it
};

// One packet header; an index entry is a copy of one. Parse and Store cover
// all 28 bytes, so an entry stored is the entry read.
struct WuvPacketHeader
{
    char tag[4] = {};
    uint32_t fix_file_flag = 0;
    uint8_t frameType = 0;
    uint8_t chn = 0;        // channel, packed or not; in an alarm packet the alarm number
    uint8_t sub_stream = 0; // in an alarm packet a second value, only logged
    uint8_t reserved = 0;
    int64_t pts = 0; // microseconds since 1970
    int32_t frame_len = 0;
    int32_t offset = 0; // of this header in the file

    static WuvPacketHeader Parse(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;

    // The channel and sub-stream of a video or audio packet, packed
    // (sub_stream 0 and chn 16 or more: channel chn & 15, sub-stream
    // (chn >> 4) & 3) or not; information and alarm packets give chn and
    // sub_stream as they stand.
    int Channel() const;
    int SubStream() const;
    bool TagMatchesType() const;
};

// Alarm packets carry an alarm number in chn. The bit of an alarm number
// in file_info's alarm_mask, -1 for none.
int AlarmMaskBit(int number);

// The flag an alarm number adds to a file's alarm field (0 for none).
int AlarmFlagOfNumber(int number);

// The first min(length, 256) bytes of an information packet's payload
// converted into the contract's information-frame payload (flags, a length
// that stays 0, a GPS or G-sensor block). Returns the payload's size: 4,
// 48 with a GPS block, 28 with a G-sensor block. `out` holds at least
// kInfoFrameRoom bytes.
uint32_t ConvertInfoRecord(const uint8_t* payload, uint32_t length, uint8_t* out);
inline constexpr size_t kInfoFrameRoom = 100;

} // namespace wuv
