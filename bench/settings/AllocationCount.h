#pragma once

// The bytes this program's allocations (operator new) hold, counted by
// replacement allocation functions: the most held at once since the last
// Reset.

#include <cstddef>

namespace allocation_count {

// Starts a new peak at the bytes held now, which it returns.
size_t Reset();
size_t Peak();

} // namespace allocation_count
