/*
 * Reads and writes the Wuv layout at fixed byte offsets through the little-endian helpers, for
 * both the file information and the packet headers, so alignment plays no part. TagOfType pairs
 * each frame type with the tag TagMatchesType checks. Alarm numbers map to a mask bit or a flag
 * through small range tables. ConvertInfoRecord turns information packets into the contract's
 * payload.
 */
#include "WuvFormat.h"

#include "InfoPayload.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace wuv {

namespace {

// file_info field offsets.
constexpr size_t kState = 4;
constexpr size_t kStreamMask = 8;
constexpr size_t kVmask = 12;
constexpr size_t kFixFileFlag = 28;
constexpr size_t kAlarmMask = 80;
constexpr size_t kChnArrLen = 128;
// The time and size fields lie back to back: two 4-byte times, two 8-byte stamps, then two 4-byte
// sizes.
constexpr size_t kOpenTime = 1156;
constexpr size_t kCloseTime = 1160;
constexpr size_t kBeginPts = 1164;
constexpr size_t kEndPts = 1172;
constexpr size_t kUsedSize = 1180;
constexpr size_t kTotalSize = 1184;

// Information records: kind and length, then the fields.
constexpr uint16_t kGpsRecord = 1;
constexpr uint16_t kGSensorRecord = 2;
// Minimum lengths as the record itself declares them, checked besides the bytes actually present.
constexpr uint16_t kGpsMinimum = 40;
constexpr uint16_t kGSensorMinimum = 6;
constexpr uint32_t kGpsFieldsEnd = 24;     // the last field, the longitude letter, is at 23
constexpr uint32_t kGSensorFieldsEnd = 10; // three values from 4
constexpr uint32_t kRecordBytesTaken = 256;

// Maps every number from first to last, both included, to value.
struct RangeValue
{
    int first;
    int last;
    uint32_t value;
};

// Maps an alarm number to a bit index in alarm_mask. No ranges overlap, so the row order does not
// matter.
constexpr RangeValue kMaskBits[] = {
    {1, 1, 0},    {36, 36, 1},  {54, 54, 4},  {55, 55, 5},  {56, 56, 6},  {51, 51, 7},  {50, 50, 8},
    {35, 35, 13}, {32, 32, 19}, {43, 43, 29}, {44, 44, 30}, {70, 79, 32}, {80, 89, 33}, {90, 99, 34},
};

constexpr RangeValue kAlarmFlags[] = {
    {1, 1, 0x2},    {40, 42, 0x4},   {45, 45, 0x8},   {44, 44, 0x10},  {32, 36, 0x20},  {48, 49, 0x40},
    {70, 79, 0x80}, {90, 99, 0x100}, {53, 56, 0x200}, {60, 69, 0x400}, {80, 89, 0x800},
};

// A linear search for the first row whose inclusive range holds `number`; null when there is none.
template <size_t N> const RangeValue* FindRange(const RangeValue (&rows)[N], int number)
{
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const RangeValue& r) { return number >= r.first && number <= r.last; });
    return row != std::end(rows) ? row : nullptr;
}

} // namespace

const char* TagOfType(int frameType)
{
    switch (frameType) {
    case WUV_KEY_FRAME:
        return "i..i";
    case WUV_VIDEO_FRAME:
        return "p..p";
    case WUV_INFO_PACKET:
        return "b..b";
    case WUV_ALARM_PACKET:
        return "l..l";
    // Audio frames and every unknown type share "a..a", so an unknown type passes TagMatchesType
    // only with that tag.
    default:
        return "a..a";
    }
}

// Each accessor reads or writes its field at a fixed offset of raw; the setters of signed fields
// store their two's-complement bits.
int32_t wuv_file_info::state() const
{
    return LeI32(raw + kState);
}
void wuv_file_info::set_state(int32_t value)
{
    SetLe32(raw + kState, static_cast<uint32_t>(value));
}
uint32_t wuv_file_info::stream_mask() const
{
    return Le32(raw + kStreamMask);
}
void wuv_file_info::set_stream_mask(uint32_t value)
{
    SetLe32(raw + kStreamMask, value);
}
uint64_t wuv_file_info::vmask() const
{
    return Le64(raw + kVmask);
}
void wuv_file_info::set_vmask(uint64_t value)
{
    SetLe64(raw + kVmask, value);
}
uint32_t wuv_file_info::fix_file_flag() const
{
    return Le32(raw + kFixFileFlag);
}
uint64_t wuv_file_info::alarm_mask() const
{
    return Le64(raw + kAlarmMask);
}
void wuv_file_info::set_alarm_mask(uint64_t value)
{
    SetLe64(raw + kAlarmMask, value);
}
int32_t wuv_file_info::chn_arrlen() const
{
    return LeI32(raw + kChnArrLen);
}
int32_t wuv_file_info::open_time() const
{
    return LeI32(raw + kOpenTime);
}
int32_t wuv_file_info::close_time() const
{
    return LeI32(raw + kCloseTime);
}
void wuv_file_info::set_close_time(int32_t value)
{
    SetLe32(raw + kCloseTime, static_cast<uint32_t>(value));
}
int64_t wuv_file_info::begin_pts() const
{
    return LeI64(raw + kBeginPts);
}
void wuv_file_info::set_begin_pts(int64_t value)
{
    SetLe64(raw + kBeginPts, static_cast<uint64_t>(value));
}
int64_t wuv_file_info::end_pts() const
{
    return LeI64(raw + kEndPts);
}
void wuv_file_info::set_end_pts(int64_t value)
{
    SetLe64(raw + kEndPts, static_cast<uint64_t>(value));
}
int32_t wuv_file_info::used_size() const
{
    return LeI32(raw + kUsedSize);
}
void wuv_file_info::set_used_size(int32_t value)
{
    SetLe32(raw + kUsedSize, static_cast<uint32_t>(value));
}
int32_t wuv_file_info::total_size() const
{
    return LeI32(raw + kTotalSize);
}
WuvPacketHeader WuvPacketHeader::Parse(const uint8_t* bytes)
{
    WuvPacketHeader header;
    // The fields lie at 0 tag, 4 mark, 8 type, 9 chn, 10 sub_stream, 11 reserved, 12 pts, 20
    // length and 24 offset; `bytes` must hold 28 bytes.
    std::memcpy(header.tag, bytes, 4);
    header.fix_file_flag = Le32(bytes + 4);
    header.frameType = bytes[8];
    header.chn = bytes[9];
    header.sub_stream = bytes[10];
    header.reserved = bytes[11];
    header.pts = LeI64(bytes + 12);
    header.frame_len = LeI32(bytes + 20);
    header.offset = LeI32(bytes + 24);
    return header;
}

// Mirrors Parse byte for byte, so a stored entry can be compared with the file's bytes by memcmp.
void WuvPacketHeader::Store(uint8_t* bytes) const
{
    std::memcpy(bytes, tag, 4);
    SetLe32(bytes + 4, fix_file_flag);
    bytes[8] = frameType;
    bytes[9] = chn;
    bytes[10] = sub_stream;
    bytes[11] = reserved;
    SetLe64(bytes + 12, static_cast<uint64_t>(pts));
    SetLe32(bytes + 20, static_cast<uint32_t>(frame_len));
    SetLe32(bytes + 24, static_cast<uint32_t>(offset));
}

int WuvPacketHeader::Channel() const
{
    // Only video and audio types can be packed. A video packet with sub_stream 0 and chn 0x23
    // gives channel 3 and sub-stream 2, while chn 0x0F stays channel 15.
    const bool packed = frameType <= WUV_AUDIO_FRAME && sub_stream == 0 && chn >= 16;
    return packed ? chn & 15 : chn;
}

int WuvPacketHeader::SubStream() const
{
    const bool packed = frameType <= WUV_AUDIO_FRAME && sub_stream == 0 && chn >= 16;
    // Uses the same test as Channel, so the two always agree on whether chn is packed.
    return packed ? (chn >> 4) & 3 : sub_stream;
}

bool WuvPacketHeader::TagMatchesType() const
{
    return std::memcmp(tag, TagOfType(frameType), 4) == 0;
}

int AlarmMaskBit(int number)
{
    // For example, number 72 falls in 70..79 and gives bit 32, while 2 is in no row and gives -1.
    const RangeValue* row = FindRange(kMaskBits, number);
    return row != nullptr ? static_cast<int>(row->value) : -1;
}

int AlarmFlagOfNumber(int number)
{
    // For example, 41 falls in 40..42 and gives 0x4, while 2 gives 0.
    const RangeValue* row = FindRange(kAlarmFlags, number);
    return row != nullptr ? static_cast<int>(row->value) : 0;
}

// The out buffer of kInfoFrameRoom bytes can hold the largest payload CInfoPayload writes.
static_assert(kInfoFrameRoom >= CInfoPayload::kMaxSize);

uint32_t ConvertInfoRecord(const uint8_t* payload, uint32_t length, uint8_t* out)
{
    // Only the first 256 bytes count, so the tail of a longer payload is never read.
    const uint32_t taken = std::min(length, kRecordBytesTaken);
    CInfoPayload info;
    // A record must also hold the fields it is read for.
    const uint16_t kind = taken >= 4 ? Le16(payload) : 0;
    // With fewer than 4 bytes, the kind reads as 0 and matches neither record, so the payload is
    // written with no block.
    const uint16_t recordLength = taken >= 4 ? Le16(payload + 2) : 0;
    // A GPS record needs a declared length of at least 40 and 24 bytes present, since its last
    // field is read at 23.
    if (kind == kGpsRecord && recordLength >= kGpsMinimum && taken >= kGpsFieldsEnd) {
        _tagGpsInfo gps{};
        // Without the 'A' letter, only the speed and its unit are filled, and valid stays 0.
        const bool fix = payload[4] == 'A';
        gps.valid = fix ? 1 : 0;
        gps.speedUnit = static_cast<int8_t>(payload[5]);
        gps.speed = static_cast<int16_t>(Le16(payload + 6));
        if (fix) {
            double latitude = MinuteReadingDegrees(payload[8], payload[9], LeI32(payload + 12));
            double longitude = MinuteReadingDegrees(payload[10], payload[11], LeI32(payload + 16));
            // Any letter other than 'N' or 'E' makes the value negative.
            if (payload[22] != 'N') latitude = -latitude;
            if (payload[23] != 'E') longitude = -longitude;
            gps.course = static_cast<int16_t>(Le16(payload + 20));
            gps.latitude = latitude;
            gps.longitude = longitude;
        }
        info.SetGps(gps);
    } else if (kind == kGSensorRecord && recordLength >= kGSensorMinimum && taken >= kGSensorFieldsEnd) {
        // Reads the values at 4, 6 and 8, hence the 10 bytes required.
        _tagGSensorInfo sensor{};
        sensor.x = static_cast<int16_t>(Le16(payload + 4));
        sensor.y = static_cast<int16_t>(Le16(payload + 6));
        sensor.z = static_cast<int16_t>(Le16(payload + 8));
        info.SetGSensor(sensor);
    }
    return info.Write(out, false);
}

} // namespace wuv
