#pragma once

// The text records that .hdt video frames carry, 72 bytes each, converted
// to the contract's payload. Of each kind the last record counts; empty
// records are passed over.
// - GPS "%c %c:%lf %c:%lf %lf %d": fix letter, 'E' or 'W', longitude, 'N'
//   or 'S', latitude, speed in km/h, course in degrees, for example
//   "A E:114.05 N:22.54 36.6 90";
// - G-sensor "GSENSOR %lf %lf %lf": x, y and z in g (a record that holds
//   "GSENSOR").
// Numbers are read the same whatever the program's locale. A record whose
// fields are not all there, or hold no finite number, gives no block.

#include "InfoPayload.h"

#include <cstdint>

// The blocks of `count` records at `records`.
CInfoPayload ConvertTextRecords(const uint8_t* records, int count);
