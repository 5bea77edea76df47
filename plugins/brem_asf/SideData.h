#pragma once

// The side data of the partner recorders' ASF and AVI-like recordings: one
// payload holds a flags word, G-sensor values, a status block and a GPS
// block (little-endian):
//   0       uint16 flags: bit 0 G-sensor values (head 20 bytes, else 12),
//           bit 1 four more head bytes, bit 2 status block, bit 3 GPS block
//   12..18  int16 G-sensor x, y, z, unit (with bit 0)
//   h       12-byte status block (with bit 2; h = the head's length)
//   h or h + 12 (after a status block): 20-byte GPS block

#include <cstddef>
#include <cstdint>

// Writes the information payload of the contract for the side data into
// `out` (room for CInfoPayload::kMaxSize bytes): flags and length in its
// head, then the GPS, G-sensor and status blocks present. Answers its
// length, or 0 (nothing written) when the side data is shorter than its
// flags say.
uint32_t ConvertSideData(const uint8_t* data, size_t length, uint8_t* out);
