#pragma once

// The GPS text track's samples: a 2-byte big-endian text length (the timed
// text sample's head), then the text "$$" + body + "#". The body is a list
// of records separated by '%', each KEY:VALUES with VALUES separated by ','
// and the key compared without regard to case:
//   GPS:valid,course,longitude,latitude,speed unit,speed (hundredths)
//   GSENSOR:x,y,z,unit,…
//   STATUS:acc,b1,b2,b3,b4,io bits[,int16 value]
// A record counts only with at least six values. Numbers are plain decimals
// whatever the locale; a value that does not start with one, or that is no
// finite number, counts as 0.

#include <cstddef>
#include <cstdint>

// Writes the information payload of the sample into `out` (room for
// CInfoPayload::kMaxSize bytes): flags, a length field of 0, then the GPS,
// G-sensor and status blocks present in that order, the first record of
// each kind. Reads only the sample's text. Answers the payload's length,
// 0 when the sample holds no block.
uint32_t ParseTextSample(const uint8_t* sample, size_t size, uint8_t* out);
