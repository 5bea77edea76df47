/*
 * Walks the flagged blocks in order and moves offset past each one. It reads the GPS and G-sensor
 * fields but only checks that the status block fits. For example, flags 5 (GPS and status) need 4
 * + 44 + 28 = 76 bytes.
 */
#include "InfoBlocks.h"

#include "LittleEndian.h"

namespace {

constexpr size_t kInfoHeadBytes = 4;
constexpr size_t kGpsBytes = 44;
constexpr size_t kGSensorBytes = 24;
constexpr size_t kStatusBytes = 28;
constexpr uint16_t kFlagGps = 1;
constexpr uint16_t kFlagGSensor = 2;
constexpr uint16_t kFlagStatus = 4;

} // namespace

bool ReadInfoBlocks(const uint8_t* data, size_t length, InfoBlocks& out)
{
    out = InfoBlocks{};
    if (data == nullptr || length < kInfoHeadBytes) return false;
    const uint16_t flags = Le16(data);
    size_t offset = kInfoHeadBytes;
    if (flags & kFlagGps) {
        // Offset never exceeds length here, so the subtraction cannot wrap. On a false return, out
        // keeps the blocks already read.
        if (length - offset < kGpsBytes) return false;
        const uint8_t* p = data + offset;
        out.hasGps = true;
        out.gps =
            GpsBlock{LeI32(p), LeI32(p + 4), Le16(p + 8), Le16(p + 10), LeDouble(p + 12), LeDouble(p + 20)};
        offset += kGpsBytes;
    }
    if (flags & kFlagGSensor) {
        if (length - offset < kGSensorBytes) return false;
        const uint8_t* p = data + offset;
        out.hasGSensor = true;
        out.gsensor = GSensorBlock{static_cast<int16_t>(Le16(p)), static_cast<int16_t>(Le16(p + 2)),
                                   static_cast<int16_t>(Le16(p + 4)), static_cast<int16_t>(Le16(p + 6))};
        offset += kGSensorBytes;
    }
    return !(flags & kFlagStatus) || length - offset >= kStatusBytes;
}
