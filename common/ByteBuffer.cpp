/*
 * Manages a heap byte array that its caller tracks as pointer, capacity and used count. On append,
 * the array grows by allocating a larger one and copying only the used bytes across.
 */
#include "ByteBuffer.h"

#include <cstring>
#include <new>

int AppendToBuffer(const void* data, int length, BYTE*& buffer, int& capacity, int& used, int reserve)
{
    if (length < 0 || used < 0 || used > capacity || (length > 0 && data == nullptr)) return 0;
    // The sum is computed in long long so used + length cannot overflow int. Growth follows
    // capacity, not used: capacity 8 (full), length 5 and reserve 4 give 17, rounded down to 16,
    // which holds the 13 needed.
    const long long needed = static_cast<long long>(used) + length;
    if (needed > capacity) {
        const long long grown = (static_cast<long long>(capacity) + length + (reserve > 0 ? reserve : 0)) & ~3LL;
        if (grown > capacity && grown <= 0x7FFFFFFF) {
            BYTE* larger = new (std::nothrow) BYTE[static_cast<size_t>(grown)];
            if (larger == nullptr) return 0;
            if (used > 0) std::memcpy(larger, buffer, static_cast<size_t>(used));
            delete[] buffer;
            buffer = larger;
            capacity = static_cast<int>(grown);
        }
    }
    if (needed > capacity) return 0;
    if (length > 0) std::memcpy(buffer + used, data, static_cast<size_t>(length));
    used += length;
    return 1;
}

int ResetBuffer(BYTE*& buffer, int size)
{
    delete[] buffer;
    // The trailing () zero-initialises the new array.
    buffer = size > 0 ? new (std::nothrow) BYTE[static_cast<size_t>(size)]() : nullptr;
    return buffer != nullptr ? size : 0;
}
