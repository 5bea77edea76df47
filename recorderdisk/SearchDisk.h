#pragma once

// The search handle of DR_Search_Init: the open parameters, the partition
// and the channels hidden from its searches. One user at a time.

#include "MediaPartHead.h"
#include "SearchPart.h"

#include <cstdint>

class CSearchDisk
{
public:
    // Opens the partition; false when it has no valid header (the handle
    // still exists and answers every search with a failure).
    bool Open(const PartOpenParam& param);

    CSearchPart& Part() { return m_part; }
    bool HasHeader() const { return m_part.IsOpen(); }

    // Hidden channels: none after opening; the disk's protected channels
    // after a refused password, none again after the right one.
    uint32_t LockMask() const { return m_lockMask; }
    // 0 when the disk needs no password or the text is its password.
    int CheckEncrypt(const char* password);

private:
    PartOpenParam m_param;
    CSearchPart m_part;
    uint32_t m_lockMask = 0;
};
