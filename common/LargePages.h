#pragma once

// Large lists of a folder search (tens of thousands of recordings make
// lists of hundreds of megabytes) are written once into memory taken just
// before: each 4 KB page of it costs a fault when first written, which on a
// virtual machine costs more than the writing. Asked for large pages, the
// system maps such memory with a fault per 2 MB where it can.

#include <cstddef>

// Asks for large pages over the whole pages of [data, data + bytes) that
// nothing was written to yet. Only a hint: nothing happens where the system
// does not offer them.
void AdviseLargePages(void* data, size_t bytes);

// The same over a vector's room beyond its elements.
template <typename Vector> void AdviseLargePagesForRoom(Vector& vector)
{
    AdviseLargePages(vector.data() + vector.size(), (vector.capacity() - vector.size()) * sizeof(vector[0]));
}
