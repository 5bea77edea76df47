// The ASF reader from any bytes held in memory: it opens them, reads the
// file information, the stream headers and every frame, seeks to the start, the middle, the end
// and beyond, and steps by key frames, touching every frame delivered;
// nothing may crash or hang.

#include "OutFile.h"
#include "PluginFuzz.h"
#include "Voskel.h"

#include <cstdint>
#include <span>

namespace {

constexpr int kMaxFrames = 20000;

// Reads up to `limit` frames with `call`, touching each one's ends.
void ReadFrames(void* reader, int (*call)(void*, ASF_FRAME*), int limit = kMaxFrames)
{
    ASF_FRAME frame{};
    for (int read = 0; read < limit && call(reader, &frame) == 0; ++read) {
        if (frame.length > 0)
            pluginfuzz::g_touched = static_cast<uint8_t>(frame.data[0] + frame.data[frame.length - 1]);
        ASF_FreeFrame(&frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    ASF_LibInit(0);
    {
        testkit::OutFile out(file.Fd());
        out.Write(0, std::span(data, size));
    }
    void* reader = nullptr;
    if (ASF_CreateReader(&reader, file.Path().c_str()) != 0) return 0;
    ASF_FILE_INFO info{};
    ASF_ReadFileInfo(reader, &info);
    for (const auto header : {ASF_GetVideoHeader, ASF_GetAudioHeader}) {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (header(reader, &bytes, &length) == 0 && length > 0)
            pluginfuzz::g_touched = static_cast<uint8_t>(bytes[0] + bytes[length - 1]);
    }
    ReadFrames(reader, ASF_ReadFrame);
    const int64_t durationMs =
        (int64_t{info.durationHours} * 3600 + int64_t{info.durationMinutes} * 60 + info.durationSeconds) *
        1000;
    for (const int64_t timeMs : {int64_t{0}, durationMs / 2, durationMs, durationMs + 1000, int64_t{-1}}) {
        ASF_SeekFrame(reader, 0, timeMs, 0);
        ReadFrames(reader, ASF_BackwardIFrame, 3);
        ReadFrames(reader, ASF_ReadFrame, 3);
    }
    ASF_DestroyReader(reader);
    return 0;
}
