// Streams from recordings through the writer's exports into /dev/null.
// Input: a head byte (bit 0 the codec: 0 H.264, 1 H.265; bit 1: the file
// starts at 500 ms), then records of a kind byte (bits 0-1: 0 video, 1 key
// video, 2 sound, 3 text; bits 2-7: the step from the last record's time,
// (n - 16) x 5 ms, so times go back and forth), a 16-bit little-endian
// length and that many bytes.

#include "MP4Writer.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    AF_MP4Writer* writer = MP4WriterInit();
    if (writer == nullptr) return 0;
    if (MP4WriterCreateFile(writer, "/dev/null", data[0] & 1, 0, 0, 25) == 0) {
        if ((data[0] & 2) != 0) MP4WriterSetStart(writer, 500);
        int timeMs = 1;
        for (size_t at = 1; at + 3 <= size;) {
            const int kind = data[at] & 3;
            timeMs += ((data[at] >> 2) - 16) * 5;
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
        }
        MP4WriterSaveFile(writer);
    }
    MP4WriterExit(writer);
    return 0;
}
