/*
 * Converts the library's 56-byte information frame into the contract's payload, adding only the
 * blocks whose flag bits are set: flags 0x0009 give GPS and G-sensor without status.
 */
#include "FrameInfo.h"

#include "InfoPayload.h"
#include "LittleEndian.h"
#include "PartnerGps.h"

#include <cstring>

namespace {

constexpr uint16_t kHasGSensor = 1;
constexpr uint16_t kHasStatus = 4;
constexpr uint16_t kHasGps = 8;

} // namespace

uint32_t ConvertFrameInfo(const uint8_t* data, size_t length, uint8_t* out)
{
    if (data == nullptr || length < kFrameInfoSize) return 0;
    const uint16_t flags = Le16(data);
    CInfoPayload payload;
    if ((flags & kHasGps) != 0) payload.SetGps(ToGpsInfo(ReadPartnerGps(data + 36)));
    if ((flags & kHasGSensor) != 0) payload.SetGSensor(ReadPartnerGSensor(data + 12));
    if ((flags & kHasStatus) != 0) {
        uint8_t bytes[sizeof(_tagStatusInfo)] = {};
        // Bytes 24-31 and 32-35 are laid end to end at the start of the status struct, and the
        // rest stays zero.
        std::memcpy(bytes, data + 24, 8);
        std::memcpy(bytes + 8, data + 32, 4);
        _tagStatusInfo status{};
        std::memcpy(&status, bytes, sizeof status);
        payload.SetStatus(status);
    }
    return payload.Write(out, true);
}
