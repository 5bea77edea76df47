#pragma once

// The information frames of the frame library: a fixed 56-byte payload
// (little-endian):
//   0       uint16 flags: bit 3 GPS, bit 0 G-sensor, bit 2 status
//   12..18  int16 G-sensor x, y, z, unit
//   24..30  status bytes 0-6; 31 alarm-input bits; 32, 34 int16 status values
//   36      fix letter; 37 speed unit (signed); 38 int16 speed
//   40, 41  latitude degrees, minutes; 42, 43 longitude degrees, minutes
//   44, 48  int32 latitude and longitude rests; 52 int16 course in degrees
//   54, 55  'N' or 'S', 'E' or 'W'

#include <cstddef>
#include <cstdint>

inline constexpr size_t kFrameInfoSize = 56;

// Writes the contract's information payload (flags and length in its head,
// then the GPS, G-sensor and status blocks flagged) into `out` (room for
// CInfoPayload::kMaxSize bytes) and answers its length; 0 (nothing written)
// for a payload shorter than kFrameInfoSize.
uint32_t ConvertFrameInfo(const uint8_t* data, size_t length, uint8_t* out);
