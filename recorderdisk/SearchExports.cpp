// The search exports of the recorder disk reader: thin shells over
// CSearchDisk that hand results out as the caller's lists.

#include "OpenParam.h"
#include "SearchDisk.h"
#include "Vostrel.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Appends the values as nodes; stops at the first node that cannot be
// allocated. The number appended.
template <typename T> int AppendAll(const std::vector<T>& values, CCommList<T>& list)
{
    int appended = 0;
    for (const T& value : values) {
        if (!list.Append(value)) break;
        ++appended;
    }
    return appended;
}

// Returns -1 only for a null list. Clear runs only when the list holds at least one node, so an
// empty list returns 0 untouched.
template <typename T> int FreeList(CCommList<T>* list)
{
    if (list == nullptr) return -1;
    if (list->count >= 1) list->Clear();
    return 0;
}

// A part is usable only when the handle exists and its Open found a header. Each export that
// searches passes this gate, so a handle opened on a bad drive fails every call.
CSearchPart* SearchablePart(CSearchDisk* handle)
{
    return handle != nullptr && handle->HasHeader() ? &handle->Part() : nullptr;
}

} // namespace

VOSTREL_API CSearchDisk* __cdecl DR_Search_Init(const char* devicePath, uint32_t startLo, uint32_t startHi,
                                                uint32_t lengthLo, uint32_t lengthHi)
{
    try {
        // The nothrow new gives null instead of throwing. The unique_ptr frees the handle if
        // MakeOpenParam or Open throws, and release hands ownership to the caller, who frees it
        // with DR_Search_Quit.
        std::unique_ptr<CSearchDisk> handle(new (std::nothrow) CSearchDisk);
        if (handle == nullptr) return nullptr;
        // A handle is returned even when the parameters are rejected or Open fails; such a handle
        // has no header, so SearchablePart refuses it in every later call.
        if (const std::optional<PartOpenParam> param =
                MakeOpenParam(devicePath, startLo, startHi, lengthLo, lengthHi))
            handle->Open(*param);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

VOSTREL_API int __cdecl DR_Search_Quit(CSearchDisk* handle)
{
    if (handle == nullptr) return -1;
    delete handle;
    return 0;
}

VOSTREL_API int __cdecl DR_GetEncrypt(CSearchDisk* handle, int* encrypt)
{
    CSearchPart* part = SearchablePart(handle);
    if (part == nullptr || encrypt == nullptr) return -1;
    *encrypt = part->Head().encrypt;
    return 0;
}

VOSTREL_API int __cdecl DR_SearchCheckEncrypt(CSearchDisk* handle, const char* password)
{
    if (SearchablePart(handle) == nullptr) return -1;
    return handle->CheckEncrypt(password);
}

VOSTREL_API int __cdecl DR_Search(CSearchDisk* handle, const SearchParam_t* param,
                                  CCommList<RecordItem_t>* out)
{
    CSearchPart* part = SearchablePart(handle);
    if (part == nullptr || param == nullptr || out == nullptr) return -1;
    // Channel -1 means all channels and 0..31 picks one, matching the 32 bits of the lock mask.
    if (param->channel < -1 || param->channel >= 32) return -1;
    try {
        std::vector<RecordItem_t> records;
        // The lock mask hides the channels that a refused password protects. The result is the
        // number of nodes appended, which can be fewer than were found when a node cannot be
        // allocated.
        part->Search(*param, handle->LockMask(), records);
        return AppendAll(records, *out);
    } catch (...) {
        return -1;
    }
}

VOSTREL_API int __cdecl DR_SearchUnit(CSearchDisk* handle, int unit, CCommList<RecordItem_t>* out,
                                      CCommList<EventItem_t>* events)
{
    CSearchPart* part = SearchablePart(handle);
    if (part == nullptr || out == nullptr) return -1;
    // The unit is checked for a negative value before the unsigned comparison with the partition's
    // unit count.
    if (unit < 0 || static_cast<uint32_t>(unit) >= part->Head().blkCount) return -1;
    try {
        std::vector<RecordItem_t> records;
        std::vector<EventItem_t> unitEvents;
        part->SearchUnit(static_cast<uint32_t>(unit), handle->LockMask(), records,
                         events != nullptr ? &unitEvents : nullptr);
        if (events != nullptr) AppendAll(unitEvents, *events);
        return AppendAll(records, *out);
    } catch (...) {
        return -1;
    }
}

VOSTREL_API int __cdecl DR_FreeSearch(CCommList<RecordItem_t>* list)
{
    return FreeList(list);
}

VOSTREL_API int __cdecl DR_FreeSearchUnit(CCommList<RecordItem_t>* list, CCommList<EventItem_t>* events)
{
    // Both lists are freed, and the result is that of the record list alone.
    if (events != nullptr) FreeList(events);
    return FreeList(list);
}

VOSTREL_API int __cdecl DR_GetDateInfo(CSearchDisk* handle, CCommList<unsigned int>* out)
{
    CSearchPart* part = SearchablePart(handle);
    if (part == nullptr || out == nullptr) return -1;
    try {
        std::vector<uint32_t> days;
        part->CollectDays(days);
        std::vector<unsigned int> values(days.begin(), days.end());
        AppendAll(values, *out);
        // Unlike the other searches, this returns the list's whole count, including any nodes it
        // already held.
        return out->count;
    } catch (...) {
        return -1;
    }
}

VOSTREL_API int __cdecl DR_FreeDateInfo(CCommList<unsigned int>* list)
{
    return FreeList(list);
}

VOSTREL_API int __cdecl DR_GetUnitList(CSearchDisk* handle, CCommList<UnitItem_t>* out)
{
    // A null handle gives -1, but a handle without a header, a null list or an exception gives 0,
    // the same as an empty partition.
    if (handle == nullptr) return -1;
    CSearchPart* part = SearchablePart(handle);
    if (part == nullptr || out == nullptr) return 0;
    try {
        std::vector<UnitItem_t> units;
        part->UnitList(units);
        return AppendAll(units, *out);
    } catch (...) {
        return 0;
    }
}

VOSTREL_API int __cdecl DR_GetBadUnitList(CSearchDisk* handle, CCommList<UnitItem_t>* out)
{
    if (handle == nullptr) return -1;
    CSearchPart* part = SearchablePart(handle);
    if (part == nullptr || out == nullptr) return 0;
    try {
        std::vector<UnitItem_t> units;
        part->BadUnitList(units);
        return AppendAll(units, *out);
    } catch (...) {
        return 0;
    }
}

VOSTREL_API int __cdecl DR_FreeUnitList(CCommList<UnitItem_t>* list)
{
    return FreeList(list);
}

VOSTREL_API int __cdecl DR_FreeBadUnitList(CCommList<UnitItem_t>* list)
{
    return FreeList(list);
}
