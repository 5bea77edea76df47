// The recorder-disk plug-in's readings of outside bytes: an information
// record of the disk turned into the contract's payload, and a virtual
// recording name or day folder read back (a name that reads must name
// itself again).

#include "DiskInfoRecord.h"
#include "DiskNames.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t payload[kDiskInfoPayloadBytes];
    const uint32_t length = ConvertDiskInfoRecord(data, size, payload);
    if (length < 4 || length > sizeof payload) std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    DiskDayStart(text.c_str());
    if (const std::optional<RecordItem_t> record = ParseDiskRecordingName(text.c_str())) {
        const std::optional<RecordItem_t> again = ParseDiskRecordingName(DiskRecordingName(*record).c_str());
        if (!again || again->recordWord != record->recordWord || again->startTime != record->startTime ||
            again->endTime != record->endTime || again->kind != record->kind || again->sizeOrPos != record->sizeOrPos)
            std::abort();
    }
    return 0;
}
