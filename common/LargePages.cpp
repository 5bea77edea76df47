/*
 * Rounds the range's start up and its end down to page boundaries, so madvise covers only pages
 * lying wholly inside the range.
 */
#include "LargePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void AdviseLargePages(void* data, size_t bytes)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t end = (begin + bytes) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
