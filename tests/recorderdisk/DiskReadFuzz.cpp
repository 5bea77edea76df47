// The read side of a recorder disk from any bytes: the input is the compact
// form the fixture writer makes, expanded into an in-memory file. Each
// candidate partition (and the whole file as one) is opened for reading,
// with and without a password; every record the search finds and records
// made up for each unit (every kind, both channels of a pair, the first
// segments) are streamed in both modes: frames, key-frame steps both ways,
// seeks by time and position, channel information; every unit is read as a
// unit stream. Deciphering runs on every video frame of a disk whose mode
// asks for it. Nothing may crash, hang or allocate without bound.

#include "DiskFuzzInput.h"
#include "VostrelRead.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kMaxUnits = 12;
constexpr int kMaxFrames = 400;

void ReadFrames(CReadDisk* disk, ReadStream_t* stream,
                int (*call)(CReadDisk*, ReadStream_t*, DiskFrameHead_t*, uint8_t**))
{
    DiskFrameHead_t head;
    uint8_t* data = nullptr;
    for (int n = 0; n < kMaxFrames && call(disk, stream, &head, &data) == 0; ++n) {
    }
    DR_FreeFrame(&data);
}

void Stream(CReadDisk* disk, RecordItem_t record)
{
    ChnInfo_t info;
    DR_GetInfo(disk, &info, &record);
    for (const int mode : {0, 1}) {
        ReadStream_t* stream = DR_StartRead(disk, mode, &record);
        if (stream == nullptr) continue;
        ReadFrames(disk, stream, DR_ReadFrame);
        ReadFrames(disk, stream, DR_ReadFrame); // on into a continuation, and at its end
        const int64_t times[] = {int64_t{record.startTime} * 1000000, int64_t{record.endTime} * 1000000 + 1,
                                 -1, INT64_MAX};
        for (const int64_t time : times)
            DR_SeekTime(disk, stream, &time);
        ReadFrames(disk, stream, DR_ReadNextIFrame);
        ReadFrames(disk, stream, DR_ReadPrevIFrame);
        for (const uint32_t position : {0u, 1000u, 0xFFFFFFFFu}) {
            DR_SeekPos(disk, stream, &position);
            ReadFrames(disk, stream, DR_ReadPrevIFrame);
        }
        DR_StopRead(disk, stream);
    }
}

void Exercise(const std::string& path, uint64_t start, uint64_t length)
{
    const uint32_t startLo = static_cast<uint32_t>(start);
    const uint32_t startHi = static_cast<uint32_t>(start >> 32);
    const uint32_t lengthLo = static_cast<uint32_t>(length);
    const uint32_t lengthHi = static_cast<uint32_t>(length >> 32);
    std::vector<RecordItem_t> records;
    CSearchDisk* search = DR_Search_Init(path.c_str(), startLo, startHi, lengthLo, lengthHi);
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        CCommList<RecordItem_t> list;
        DR_SearchUnit(search, unit, &list, nullptr);
        for (const CCommNode<RecordItem_t>* node = list.head; node != nullptr; node = node->next)
            records.push_back(node->data);
        DR_FreeSearch(&list);
        for (uint32_t kind = 0; kind < 3; ++kind) {
            for (uint32_t word : {0u, 1u << 9 | 1u}) {
                const uint32_t time = records.empty() ? 0 : records.back().startTime;
                records.push_back({0, static_cast<uint32_t>(unit) << 16 | word, 0, time, time + 60, 0, kind});
            }
        }
    }
    DR_Search_Quit(search);

    for (const char* password : {static_cast<const char*>(nullptr), "1"}) {
        CReadDisk* disk = DR_Read_Init(path.c_str(), startLo, startHi, lengthLo, lengthHi);
        if (password != nullptr) DR_ReadCheckEncrypt(disk, password);
        for (const RecordItem_t& record : records)
            Stream(disk, record);
        for (int unit = 0; unit < kMaxUnits; ++unit) {
            ReadStream_t* stream = DR_StartUnitRead(disk, unit);
            ReadFrames(disk, stream, DR_ReadUnitFrame);
            DR_StopUnitRead(disk, stream);
        }
        DR_Read_Quit(disk);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseDiskInput(data, size, Exercise);
    return 0;
}
