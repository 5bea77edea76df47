// The file-style layer over the disk reader's exports. The plug-in is
// linked with -Bsymbolic-functions, so its own calls of these functions
// reach these bodies even where the disk reader's layer, under the same
// names, is loaded into the global scope.

#include "DiskFileLayer.h"

#include "DiskSettings.h"
#include "FileLayerRules.h"
#include "RecordingMath.h"

#include <algorithm>
#include <memory>

namespace {

// Set by the first refused password since the layer's Init.
std::atomic<bool> g_passwordRefused{false};

// The object behind a file handle: the recording's record, its stream and
// the read handle that owns the stream (shared by the recordings a search
// measures).
struct DiskFile_t
{
    RecordItem_t record{};
    // The read handle is shared so OpenedTimes can hang every recording on one handle. The last
    // holder's release calls DR_Read_Quit.
    std::shared_ptr<CReadDisk> disk;
    ReadStream_t* stream = nullptr;

    ~DiskFile_t()
    {
        // The destructor body runs before the members are destroyed, so the stream is stopped
        // while disk still holds the read handle.
        if (stream != nullptr) DR_StopRead(disk.get(), stream);
    }
};

DiskFile_t* OpenedFile(void* file)
{
    auto* opened = static_cast<DiskFile_t*>(file);
    // Every export starts here, so a null handle, or one whose stream never started, answers -1.
    return opened != nullptr && opened->stream != nullptr ? opened : nullptr;
}

// Low and High split 64-bit offsets into the 32-bit halves the DR_ calls take. For example,
// 0x100000200 gives low 0x200 and high 1.
uint32_t Low(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

uint32_t High(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

std::shared_ptr<CReadDisk> ReadPartition(const DiskPartition& partition)
{
    CReadDisk* disk = DR_Read_Init(partition.DeviceText().c_str(), Low(partition.start), High(partition.start),
                                   Low(partition.length), High(partition.length));
    if (disk == nullptr) return nullptr;
    return std::shared_ptr<CReadDisk>(disk, [](CReadDisk* handle) { DR_Read_Quit(handle); });
}

// Runs `search` on a search handle of the partition, closed afterwards.
template <typename Search>
int WithSearch(const DiskPartition& partition, Search&& search)
{
    if (!partition.Chosen()) return -1;
    CSearchDisk* handle = DR_Search_Init(partition.DeviceText().c_str(), Low(partition.start),
                                         High(partition.start), Low(partition.length), High(partition.length));
    if (handle == nullptr) return -1;
    // The search handle is closed whatever the search answers, and the search's own answer is
    // passed through.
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
        const int result = forward ? DR_ReadNextIFrame(opened->disk.get(), opened->stream, &head, &data)
                                   : DR_ReadPrevIFrame(opened->disk.get(), opened->stream, &head, &data);
        if (result != 0) return result;
        // Only frames with head type 1 are returned. Every other frame is freed and the loop reads
        // on, and any non-zero reader answer ends the step.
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
        // The object is held in a unique_ptr so every early return frees it, along with its stream
        // if one was started.
        auto opened = std::make_unique<DiskFile_t>();
        opened->disk = ReadPartition(partition);
        if (opened->disk == nullptr) return -1;
        if (checkPassword == 1) {
            const std::string fallback = DiskDefaultPassword();
            // With no password text, the default password setting is tried. A refusal answers 1
            // only when AnswerRefusal says so for the shared flag; otherwise the opening goes on.
            if (DR_ReadCheckEncrypt(opened->disk.get(), password != nullptr ? password : fallback.c_str()) < 0 &&
                AnswerRefusal(g_passwordRefused))
                return 1;
        }
        opened->stream = DR_StartRead(opened->disk.get(), 0, &record);
        if (opened->stream == nullptr) return -1;
        opened->record = record;
        *file = opened.release();
        return 0;
    } catch (...) {
        return -1;
    }
}

std::optional<PictureSpan> RecordingPictures(void* file)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return std::nullopt;
    // The next video frame's time, or none at the recording's end.
    auto nextVideoMs = [file]() -> std::optional<int64_t> {
        for (;;) {
            uint8_t* data = nullptr;
            _SFRAME_INFO info{};
            // Frames are read through the exported GetNextFrame, so frames of other channels are
            // already skipped. Each buffer is freed at once.
            const int result = BREM_QOR_GetNextFrame(file, data, info);
            BREM_QOR_FreeFrame(data);
            if (result != 0) return std::nullopt;
            if (info.frameType == 0 || info.frameType == 1) return int64_t{info.timeMs};
        }
    };
    std::optional<PictureSpan> span;
    if (const std::optional<int64_t> first = nextVideoMs()) {
        int64_t last = *first;
        // Seeks to the key frame at the record's end second (seconds times 1,000,000) and keeps
        // the largest time read from there on. If the seek fails, the last picture is the first.
        if (BREM_QOR_SeekIFrame(file, uint64_t{opened->record.endTime} * 1000000) == 0) {
            while (const std::optional<int64_t> later = nextVideoMs())
                last = std::max(last, *later);
        }
        // Milliseconds are turned back into microseconds: frames at 1,000 and 61,000 ms give
        // 1,000,000 to 61,000,000.
        span = PictureSpan{*first * 1000, last * 1000};
    }
    // The file is rewound whether or not a span was found.
    BREM_QOR_SeekBegin(file);
    return span;
}

RecordingTimes TimesOf(const RecordItem_t& record, const std::optional<PictureSpan>& pictures)
{
    // Without pictures, the record's whole seconds are used, so a startTime of 100 begins at
    // 100,000,000.
    if (pictures) return {pictures->firstPts, DurationMs(pictures->firstPts, pictures->lastPts)};
    const int64_t begin = int64_t{record.startTime} * 1000000;
    return {begin, DurationMs(begin, int64_t{record.endTime} * 1000000)};
}

std::vector<std::optional<RecordingTimes>> OpenedTimes(const DiskPartition& partition,
                                                       std::span<const RecordItem_t> records)
{
    std::vector<std::optional<RecordingTimes>> times;
    // One read handle serves all records. With no partition, or a failed init, every entry comes
    // out empty.
    const std::shared_ptr<CReadDisk> disk = partition.Chosen() ? ReadPartition(partition) : nullptr;
    for (const RecordItem_t& record : records) {
        // The DiskFile_t lives on the stack, so its destructor stops the stream at the end of each
        // pass. No password is checked here.
        DiskFile_t file{record, disk, disk ? DR_StartRead(disk.get(), 0, &record) : nullptr};
        if (file.stream == nullptr) {
            times.emplace_back();
            continue;
        }
        // The result keeps the records' order and count.
        times.emplace_back(TimesOf(record, RecordingPictures(&file)));
    }
    return times;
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
    // Clearing the flag lets the next refused password answer 1 again.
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
    // The destructor stops the stream and drops this file's share of the read handle.
    delete static_cast<DiskFile_t*>(file);
    return 0;
}

int __cdecl BREM_QOR_ReadFileInfo(void* file, _ST_REC_FILE_INFO_& info, __TERMINAL_INFO_& terminal)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    ChnInfo_t channel{};
    // DR_GetInfo works on a copy, so the stored record, which fills the info, is left unchanged.
    RecordItem_t record = opened->record;
    if (DR_GetInfo(opened->disk.get(), &channel, &record) != 0) return -1;
    FillFileLayerInfo(opened->record, channel, info, terminal);
    return 0;
}

int __cdecl BREM_QOR_SeekBegin(void* file)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    const uint32_t start = 0;
    return DR_SeekPos(opened->disk.get(), opened->stream, &start);
}

int __cdecl BREM_QOR_SeekIFrame(void* file, uint64_t time)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    // A time above INT64_MAX is clamped to it rather than wrapping negative.
    const int64_t at = static_cast<int64_t>(std::min<uint64_t>(time, INT64_MAX));
    return DR_SeekTime(opened->disk.get(), opened->stream, &at);
}

int __cdecl BREM_QOR_GetNextFrame(void* file, uint8_t*& data, _SFRAME_INFO& info)
{
    DiskFile_t* opened = OpenedFile(file);
    if (opened == nullptr) return -1;
    // The channel is bits 9 to 15 of the record word, so 0x0600 gives channel 3.
    const uint32_t channel = opened->record.recordWord >> 9 & 0x7F;
    for (;;) {
        DiskFrameHead_t head{};
        const int result = DR_ReadFrame(opened->disk.get(), opened->stream, &head, &data);
        if (result != 0) return result;
        // Frames that FileLayerFrameType gives no type for on this channel are freed and skipped.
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
    // This is null-safe, and the pointer is cleared, so freeing the same variable twice does
    // nothing.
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
