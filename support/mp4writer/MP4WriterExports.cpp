// The exported interface. No exception leaves the library: a call that meets
// one (memory running short, in practice) answers -1.

#include "AF_MP4Writer.h"
#include "MP4Writer.h"

#include <new>
#include <utility>

namespace {

// Runs the body and passes its result through unchanged, but turns any exception into -1, so
// nothing is thrown across the exported boundary.
template <typename Body>
int Guard(Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return -1;
    }
}

ByteSpan BytesOf(const void* data, int length)
{
    // A zero length answers an empty span without reading `data`, so the audio and GPS calls may
    // pass a null pointer with length 0; every caller has already turned away negative lengths, so
    // the size_t conversion cannot wrap.
    if (length == 0) return {};
    return {static_cast<const uint8_t*>(data), static_cast<size_t>(length)};
}

} // namespace

DROSTIN_API AF_MP4Writer* __cdecl MP4WriterInit()
{
    // With nothrow, running out of memory answers null rather than throwing; every other entry
    // point checks for a null writer.
    return new (std::nothrow) AF_MP4Writer;
}

DROSTIN_API int __cdecl MP4WriterExit(AF_MP4Writer* writer)
{
    // Deleting a null writer does nothing; the call answers 0 even when the destructor throws.
    Guard([&] {
        delete writer;
        return 0;
    });
    return 0;
}

DROSTIN_API int __cdecl MP4WriterCreateFile(AF_MP4Writer* writer, const char* path, int codec, int width, int height,
                                            int fps)
{
    if (writer == nullptr) return -1;
    return Guard([&] { return writer->CreateFile(path, codec, width, height, fps); });
}

DROSTIN_API int __cdecl MP4WriterSetStart(AF_MP4Writer* writer, int timeMs)
{
    if (writer == nullptr) return -1;
    return Guard([&] { return writer->SetStart(timeMs); });
}

DROSTIN_API int __cdecl MP4WriterSetEnd(AF_MP4Writer* writer, int timeMs)
{
    if (writer == nullptr) return -1;
    return Guard([&] { return writer->SetEnd(timeMs); });
}

DROSTIN_API int __cdecl MP4WriterWriteVideo2File(AF_MP4Writer* writer, const uint8_t* data, int length, int keyFrame,
                                                 int timeMs)
{
    // For the write calls a null writer answers 0, not -1 as in the other calls; a video sample
    // needs bytes, while audio and GPS accept an empty one.
    if (writer == nullptr) return 0;
    if (data == nullptr || length <= 0) return -1;
    return Guard([&] { return writer->WriteVideo(BytesOf(data, length), keyFrame != 0, timeMs); });
}

DROSTIN_API int __cdecl MP4WriterWriteAudio2File(AF_MP4Writer* writer, const uint8_t* data, int length, int timeMs,
                                                 int sampleRate, int channels, int bits)
{
    if (writer == nullptr) return 0;
    if (length < 0 || (data == nullptr && length > 0)) return -1;
    return Guard([&] { return writer->WriteAudio(BytesOf(data, length), timeMs, sampleRate, channels, bits); });
}

DROSTIN_API int __cdecl MP4WriterWriteGps2File(AF_MP4Writer* writer, const char* data, int length, int timeMs)
{
    if (writer == nullptr) return 0;
    if (length < 0 || (data == nullptr && length > 0)) return -1;
    return Guard([&] { return writer->WriteText(BytesOf(data, length), timeMs); });
}

DROSTIN_API int __cdecl MP4WriterSaveFile(AF_MP4Writer* writer)
{
    if (writer == nullptr) return -1;
    return Guard([&] { return writer->SaveFile(); });
}
