#pragma once

// Reads at a file position that do not move the descriptor's own offset,
// so a reader keeps its positions itself. Interrupted reads are resumed.

#include <cstddef>
#include <cstdint>

// Up to `size` bytes at `offset`: fewer at the end of the file or on an error.
size_t ReadUpTo(int fd, int64_t offset, uint8_t* buffer, size_t size);

// Exactly `size` bytes at `offset`, else false.
bool ReadAt(int fd, int64_t offset, void* buffer, size_t size);
