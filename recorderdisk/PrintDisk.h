#pragma once

// The text dump of a media partition's layout for service tools, piece by
// piece through a printf-style callback: the header; at level 0 the bad-unit
// bitmap and the unit counter table; at level 2 and above every unit's head
// and tail, at 3 and above also its channels, store map, segments and
// events. The tables and units are dumped only when the header's values fit
// the partition. The disk's password is shown only as set or not set.

#include "MediaPartHead.h"
#include "VostrelManage.h"

class CRawReader;
class CUnitRing;

class CPrintDisk
{
public:
    CPrintDisk(PartOpenParam param, DiskDetailPrintFn print, void* user);

    // Prints the dump at `level`; a read that fails ends it early.
    void Dump(int level);

private:
    void PrintTime(uint32_t time);
    void DumpHead(const MediaPartHead& head);
    void DumpTables(const CRawReader& partition, const MediaPartHead& head);
    void DumpUnit(CUnitRing& ring, uint32_t unit, int level);

    PartOpenParam m_param;
    DiskDetailPrintFn m_print;
    void* m_user;
};
