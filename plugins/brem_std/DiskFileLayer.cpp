// The file-style layer over the disk reader's exports. The plug-in is
// linked with -Bsymbolic-functions, so its own calls of these functions
// reach these bodies even where the disk reader's layer, under the same
// names, is loaded into the global scope.

#include "DiskFileLayer.h"

#include "DiskSettings.h"
#include "FileLayerRules.h"

#include <algorithm>
#include <memory>

namespace {

// Set by the first refused password since the layer's Init.
std::atomic<bool> g_passwordRefused{false};

// The object behind a file handle: the recording's record, its stream and
// the read handle that owns the stream.
struct DiskFile_t
{
    RecordItem_t record{};
    CReadDisk* disk = nullptr;
    ReadStream_t* stream = nullptr;

    ~DiskFile_t()
    {
        if (stream != nullptr) DR_StopRead(disk, stream);
        if (disk != nullptr) DR_Read_Quit(disk);
    }
};

DiskFile_t* OpenedFile(void* file)
{
    auto* opened = static_cast<DiskFile_t*>(file);
    return opened != nullptr && opened->stream != nullptr ? opened : nullptr;
}

uint32_t Low(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

uint32_t High(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

CReadDisk* ReadPartition(const DiskPartition& partition)
{
    return DR_Read_Init(partition.DeviceText().c_str(), Low(partition.start), High(partition.start),
                        Low(partition.length), High(partition.length));
}

// Runs `search` on a search handle of the partition, closed afterwards.
template <typename Search>
int WithSearch(const DiskPartition& partition, Search&& search)
{
    if (!partition.Chosen()) return -1;
    CSearchDisk* handle = DR_Search_Init(partition.DeviceText().c_str(), Low(partition.start),
                                         High(partition.start), Low(partition.length), High(partition.length));
    if (handle == nullptr) return -1;
    const int result = search(handle);
    DR_Search_Quit(handle);
    return result;
}

int KeyFrameStep(void* file, uint8_t*& data, _SFRAME_INFO& info, bool forward)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    for (;;) {
        DiskFrameHead_t head{};
        const int result = forward ? DR_ReadNextIFrame(opened->disk, opened->stream, &head, &data)
                                   : DR_ReadPrevIFrame(opened->disk, opened->stream, &head, &data);
        if (result != 0) return result;
        if (head.type == 1) {
            info = {static_cast<int32_t>(head.length), head.pts / 1000, 0};
            return 0;
        }
        DR_FreeFrame(&data);
    }
}

} // namespace

std::string DiskPartition::DeviceText() const
{
    return "\\\\.\\PhysicalDrive" + std::to_string(driveNumber);
}

int OpenDiskFile(const DiskPartition& partition, const RecordItem_t& record, const char* password,
                 int checkPassword, void** file)
{
    if (!partition.Chosen() || file == nullptr) return -1;
    try {
        auto opened = std::make_unique<DiskFile_t>();
        opened->disk = ReadPartition(partition);
        if (opened->disk == nullptr) return -1;
        if (checkPassword == 1) {
            const std::string fallback = DiskDefaultPassword();
            if (DR_ReadCheckEncrypt(opened->disk, password != nullptr ? password : fallback.c_str()) < 0 &&
                AnswerRefusal(g_passwordRefused))
                return 1;
        }
        opened->stream = DR_StartRead(opened->disk, 0, &record);
        if (opened->stream == nullptr) return -1;
        opened->record = record;
        *file = opened.release();
        return 0;
    } catch (...) {
        return -1;
    }
}

std::optional<int32_t> RecordingSpanMs(void* file)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return std::nullopt;
    // The next video frame's time, or none at the recording's end.
    auto nextVideoMs = [file]() -> std::optional<int64_t> {
        for (;;) {
            uint8_t* data = nullptr;
            _SFRAME_INFO info{};
            const int result = BREM_QOR_GetNextFrame(file, data, info);
            BREM_QOR_FreeFrame(data);
            if (result != 0) return std::nullopt;
            if (info.frameType == 0 || info.frameType == 1) return int64_t{info.timeMs};
        }
    };
    std::optional<int32_t> span;
    if (const std::optional<int64_t> first = nextVideoMs()) {
        int64_t last = *first;
        if (BREM_QOR_SeekIFrame(file, uint64_t{opened->record.endTime} * 1000000) == 0) {
            while (const std::optional<int64_t> later = nextVideoMs())
                last = std::max(last, *later);
        }
        span = static_cast<int32_t>(std::clamp<int64_t>(last - *first, 0, INT32_MAX));
    }
    BREM_QOR_SeekBegin(file);
    return span;
}

int SearchDiskDays(const DiskPartition& partition, CCommList<unsigned int>* out)
{
    return WithSearch(partition, [&](CSearchDisk* handle) { return DR_GetDateInfo(handle, out); });
}

int SearchDiskRecords(const DiskPartition& partition, const SearchParam_t& param, CCommList<RecordItem_t>* out)
{
    return WithSearch(partition, [&](CSearchDisk* handle) { return DR_Search(handle, &param, out); });
}

int __cdecl BREM_QOR_Init()
{
    g_passwordRefused = false;
    return 0;
}

int __cdecl BREM_QOR_End()
{
    return 0;
}

int __cdecl BREM_QOR_SeekEnd(void*)
{
    return 0;
}

int __cdecl BREM_QOR_CloseFile(void* file)
{
    if (file == nullptr) return -1;
    delete static_cast<DiskFile_t*>(file);
    return 0;
}

int __cdecl BREM_QOR_ReadFileInfo(void* file, _ST_REC_FILE_INFO_& info, __TERMINAL_INFO_& terminal)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    ChnInfo_t channel{};
    RecordItem_t record = opened->record;
    if (DR_GetInfo(opened->disk, &channel, &record) != 0) return -1;
    FillFileLayerInfo(opened->record, channel, info, terminal);
    return 0;
}

int __cdecl BREM_QOR_SeekBegin(void* file)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    const uint32_t start = 0;
    return DR_SeekPos(opened->disk, opened->stream, &start);
}

int __cdecl BREM_QOR_SeekIFrame(void* file, uint64_t time)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    const int64_t at = static_cast<int64_t>(std::min<uint64_t>(time, INT64_MAX));
    return DR_SeekTime(opened->disk, opened->stream, &at);
}

int __cdecl BREM_QOR_GetNextFrame(void* file, uint8_t*& data, _SFRAME_INFO& info)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    const uint32_t channel = opened->record.recordWord >> 9 & 0x7F;
    for (;;) {
        DiskFrameHead_t head{};
        const int result = DR_ReadFrame(opened->disk, opened->stream, &head, &data);
        if (result != 0) return result;
        if (const std::optional<int32_t> type = FileLayerFrameType(head.type, channel)) {
            info = {static_cast<int32_t>(head.length), head.pts / 1000, *type};
            return 0;
        }
        DR_FreeFrame(&data);
    }
}

int __cdecl BREM_QOR_GetNextIFrame(void* file, uint8_t*& data, _SFRAME_INFO& info)
{
    return KeyFrameStep(file, data, info, true);
}

int __cdecl BREM_QOR_GetPrevIFrame(void* file, uint8_t*& data, _SFRAME_INFO& info)
{
    return KeyFrameStep(file, data, info, false);
}

int __cdecl BREM_QOR_FreeFrame(uint8_t*& data)
{
    if (data != nullptr) DR_FreeFrame(&data);
    data = nullptr;
    return 0;
}

int __cdecl BREM_QOR_FreeSearch(CCommList<RecordItem_t>* list)
{
    return DR_FreeSearch(list);
}

int __cdecl BREM_QOR_FreeDateInfo(CCommList<unsigned int>* list)
{
    return DR_FreeDateInfo(list);
}
