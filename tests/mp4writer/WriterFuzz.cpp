// Streams from recordings through the writer's exports into /dev/null.
// Input: a codec byte (0 H.264, 1 H.265), then records of a kind byte (bits
// 0-1: 0 video, 1 key video, 2 sound, 3 text), a 16-bit little-endian
// length and that many bytes.

#include "MP4Writer.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    AF_MP4Writer* writer = MP4WriterInit();
    if (writer == nullptr) return 0;
    if (MP4WriterCreateFile(writer, "/dev/null", data[0] & 1, 0, 0, 25) == 0) {
        int timeMs = 1;
        for (size_t at = 1; at + 3 <= size;) {
            const int kind = data[at] & 3;
            const size_t length = data[at + 1] | (size_t{data[at + 2]} << 8);
            at += 3;
            if (length > size - at) break;
            const uint8_t* bytes = data + at;
            const int count = static_cast<int>(length);
            if (kind < 2)
                MP4WriterWriteVideo2File(writer, bytes, count, kind, timeMs);
            else if (kind == 2)
                MP4WriterWriteAudio2File(writer, bytes, count, timeMs, 8000, 1, 16);
            else
                MP4WriterWriteGps2File(writer, reinterpret_cast<const char*>(bytes), count, timeMs);
            at += length;
            timeMs += 40;
        }
        MP4WriterSaveFile(writer);
    }
    MP4WriterExit(writer);
    return 0;
}
