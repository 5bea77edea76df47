// Information frames from recordings through the export's block reading and
// every writer.

#include "ExportFormats.h"

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 8 bytes are the frame's pts, the rest its payload.
    int64_t pts = 0;
    if (size >= sizeof pts) {
        std::memcpy(&pts, data, sizeof pts);
        data += sizeof pts;
        size -= sizeof pts;
    }
    InfoBlocks blocks;
    if (!ReadInfoBlocks(data, size, blocks)) return 0;
    FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) return 0;
    const GpsBlock* gps = blocks.hasGps ? &blocks.gps : nullptr;
    const GSensorBlock* gsensor = blocks.hasGSensor ? &blocks.gsensor : nullptr;
    WriteKmlPoint(sink, gps);
    WriteGprmcLine(sink, gps, pts);
    WritePipeLine(sink, gps, gsensor, pts);
    WriteSensorLine(sink, gsensor, pts);
    std::fclose(sink);
    return 0;
}
