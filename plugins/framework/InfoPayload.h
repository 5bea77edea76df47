#pragma once

// Building the payload of an information frame (_tagInfoFrame): the head,
// then the blocks present in the order GPS, G-sensor.

#include "AVFileContract.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kMaxInfoPayload = sizeof(_tagInfoFrame) + sizeof(_tagGpsInfo) + sizeof(_tagGSensorInfo);

// Writes the payload into `out` (room for kMaxInfoPayload bytes): the head
// with a flag for each block given, then the blocks. With `storeLength` the
// head's length field holds the payload's size, else 0 (as some formats have
// always left it). Returns the payload's size.
uint32_t WriteInfoPayload(uint8_t* out, const _tagGpsInfo* gps, const _tagGSensorInfo* sensor, bool storeLength);
