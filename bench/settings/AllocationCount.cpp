/*
 * Replaces the global operator new and delete forms with functions that add each block's
 * malloc_usable_size to a running total, which can exceed the size asked for. They also keep the
 * highest total seen. Reset restarts that peak at the current total, and Peak reads it.
 */
#include "AllocationCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_held{0};
std::atomic<size_t> g_peak{0};

void* Allocate(size_t size)
{
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    const size_t held = g_held += malloc_usable_size(block);
    size_t peak = g_peak.load();
    // Retries until the peak is at least held, even when another thread changed it in between.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    return block;
}

void Free(void* block)
{
    if (block == nullptr) return;
    g_held -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

size_t allocation_count::Reset()
{
    const size_t held = g_held.load();
    g_peak = held;
    return held;
}

size_t allocation_count::Peak()
{
    return g_peak.load();
}

void* operator new(size_t size)
{
    return Allocate(size);
}

void* operator new[](size_t size)
{
    return Allocate(size);
}

void operator delete(void* block) noexcept
{
    Free(block);
}

void operator delete[](void* block) noexcept
{
    Free(block);
}

void operator delete(void* block, size_t) noexcept
{
    Free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    Free(block);
}
