#pragma once

// The information records of .grec recordings (the data of a "9dc" chunk)
// in the forms the recorders write them, converted to the contract's
// payload. Which form a record has follows from the header's form code, the
// record's length and its first bytes:
// - binary: any form code, more than 8 bytes, first int32 0x11223344; flags
//   at 4 (2 a GPS reading at 8, or at 28 with flag 1; 8 a G-sensor reading
//   behind it, 24 bytes further with flag 2 and 12 more with flag 4);
// - form code 21: no information;
// - fixed: form codes 14 and 27, or 0 and 4 with 44 or 10 bytes; int32 kind
//   at 0, kind 1 a GPS reading from 4, kind 2 G-sensor x, y, z from 4;
// - position: form code 4 with 72 bytes or more; speed, course and the
//   position in millionths of a degree;
// - offset: uint16 4 at 2; flags at 0, a GPS reading at 4 with flag 8;
// - flags: all others; as offset, the reading at 12 plus 8 (flag 1), 4
//   (flag 2) and 12 (flag 4).
// A reading that does not lie wholly inside the record counts as absent.

#include "InfoPayload.h"

#include <cstdint>
#include <span>

// The blocks the record gives; none for a record without information.
CInfoPayload ConvertInfoRecord(std::span<const uint8_t> record, uint32_t formCode);
