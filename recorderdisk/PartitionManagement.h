#pragma once

// The management functions of a media partition: format (or quick format,
// which keeps the header and tables and clears the units), delete a unit
// (its counter byte goes one up, so searches pass it over), and export a
// unit's raw bytes. Each works on a partition opened through CManagedPart
// and answers false, with the reason on the debugger channel, when it
// refuses or a read or write fails.

#include "ManagedPart.h"

#include <cstdint>
#include <functional>

// The unit size the format gives a partition of that length: 256 MiB up to
// 400 GiB, 512 MiB up to 800 GiB, 1 GiB up to 2000 GiB, 2 GiB above.
uint32_t FormatUnitSize(uint64_t partitionLength);

// Formats the partition (opened for writing). When it already carries the
// magic of `formatType` (0xAA55AA50 for 19, 34 and 52, else 0xAA55AA55) its
// header is kept and only the units' heads and tails are cleared; a header
// whose values do not fit the partition is refused. Otherwise a new header
// is written, with zeroed tables, for as many units as fit in the partition
// less 16 MiB (at most 65536); a partition with room for none is refused.
bool FormatMediaPart(CManagedPart& part, int32_t formatType);

// Adds 1 (modulo 256) to the unit's counter byte; the partition (opened for
// writing) must carry a header whose values fit it, and the unit must be
// one of its units.
bool DeleteUnit(CManagedPart& part, int32_t unit);

// Hands the unit's bytes to the sink in pieces of 4 MiB (the last one
// shorter), in order; stops at the first read that fails.
using RawUnitSink = std::function<void(const uint8_t* bytes, uint32_t length)>;
bool ExportRawUnit(CManagedPart& part, int32_t unit, const RawUnitSink& sink);
