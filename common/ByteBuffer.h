#pragma once

// A growable byte array kept by its owner as (pointer, capacity, used).

#include "WinTypes.h"

// Appends `length` bytes. When they do not fit, the array grows to
// (capacity + length + reserve) rounded down to a multiple of 4; a reserve
// below 3 can leave it short, and then nothing is appended. 1 when appended,
// 0 otherwise (also for a negative length or an allocation failure, which
// leave everything as it was).
int AppendToBuffer(const void* data, int length, BYTE*& buffer, int& capacity, int& used, int reserve);

// Releases the old array and allocates a zeroed one of `size` bytes. Returns
// the size, or 0 (and a null pointer) when the size is not positive or the
// allocation fails.
int ResetBuffer(BYTE*& buffer, int size);

namespace CommonUtil {
using ::AppendToBuffer;
using ::ResetBuffer;
} // namespace CommonUtil
