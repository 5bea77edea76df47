// A recorder disk from any bytes: the input is the compact form the fixture
// writer makes (what it wrote, by offset), expanded into an in-memory file.
// The partition table is read as discovery reads a drive; each candidate
// partition, and the whole file as one partition, is probed and searched
// through every search export. Nothing may crash, hang or allocate without
// bound.

#include "DiskFuzzInput.h"
#include "Vostrel.h"

#include <cstdint>
#include <string>

namespace {

void Exercise(const std::string& path, uint64_t start, uint64_t length)
{
    CSearchDisk* search =
        DR_Search_Init(path.c_str(), static_cast<uint32_t>(start), static_cast<uint32_t>(start >> 32),
                       static_cast<uint32_t>(length), static_cast<uint32_t>(length >> 32));
    int encrypt = 0;
    DR_GetEncrypt(search, &encrypt);
    DR_SearchCheckEncrypt(search, "1");
    CCommList<unsigned int> days;
    DR_GetDateInfo(search, &days);
    uint32_t firstDay = days.head != nullptr ? days.head->data : 0;
    DR_FreeDateInfo(&days);
    CCommList<UnitItem_t> units;
    DR_GetUnitList(search, &units);
    DR_FreeUnitList(&units);
    DR_GetBadUnitList(search, &units);
    DR_FreeBadUnitList(&units);
    const SearchParam_t params[] = {
        {0, 0, 0xFFFFFFFF, -1},
        {-1, 0, 0xFFFFFFFF, 0},
        {0x4, firstDay, firstDay + 86399, -1},
        {0, firstDay + 43200, firstDay + 50000, 1},
    };
    for (const SearchParam_t& param : params) {
        CCommList<RecordItem_t> records;
        DR_Search(search, &param, &records);
        DR_FreeSearch(&records);
    }
    for (int unit = 0; unit < 12; ++unit) {
        CCommList<RecordItem_t> records;
        CCommList<EventItem_t> events;
        DR_SearchUnit(search, unit, &records, &events);
        DR_FreeSearchUnit(&records, &events);
    }
    DR_Search_Quit(search);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseDiskInput(data, size, Exercise);
    return 0;
}
