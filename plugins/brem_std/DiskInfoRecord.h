#pragma once

// The information record a recorder writes into its disk's information
// frames (little-endian; the kind in the first word: 0 GPS, 1 G-sensor, 2
// vehicle status), turned into the information payload of the plug-in
// contract.

#include <cstddef>
#include <cstdint>

// The largest payload ConvertDiskInfoRecord writes.
inline constexpr size_t kDiskInfoPayloadBytes = 48;

// Writes the payload of the record's `length` bytes to `out` (room for
// kDiskInfoPayloadBytes) and answers its length: a GPS block (flags 1,
// length 48; zeros without a valid fix), a G-sensor block (flags 2, 28) or
// a status block (flags 4, 32). A record of another kind, or shorter than
// its kind's fields reach, gives the head alone (flags 0, length 4).
uint32_t ConvertDiskInfoRecord(const uint8_t* record, size_t length, uint8_t* out);
