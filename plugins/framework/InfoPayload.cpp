#include "InfoPayload.h"

#include <cstring>

uint32_t WriteInfoPayload(uint8_t* out, const _tagGpsInfo* gps, const _tagGSensorInfo* sensor, bool storeLength)
{
    _tagInfoFrame head{};
    size_t used = sizeof head;
    if (gps != nullptr) {
        std::memcpy(out + used, gps, sizeof *gps);
        used += sizeof *gps;
        head.flags |= INFO_FLAG_GPS;
    }
    if (sensor != nullptr) {
        std::memcpy(out + used, sensor, sizeof *sensor);
        used += sizeof *sensor;
        head.flags |= INFO_FLAG_GSENSOR;
    }
    head.length = storeLength ? static_cast<uint16_t>(used) : 0;
    std::memcpy(out, &head, sizeof head);
    return static_cast<uint32_t>(used);
}
