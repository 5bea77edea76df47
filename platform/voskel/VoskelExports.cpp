// The library's C calls over CAsfReader. Nothing is thrown across them.

#include "AsfReader.h"
#include "Voskel.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <tuple>

namespace {

// Atomic so that InitCallbackFunc can store it from any thread without a lock.
std::atomic<ASF_CALLBACK> g_callback{nullptr};

// Runs the body and returns its code, turning any exception into 1 so that nothing unwinds across
// the C calls.
template <typename Body>
int Guard(Body&& body)
{
    try {
        return body();
    } catch (...) {
        return 1;
    }
}

} // namespace

VOSKEL_API int ASF_LibInit(int)
{
    // Damaged files are the readers' answers, not console noise.
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

VOSKEL_API int InitCallbackFunc(ASF_CALLBACK callback)
{
    g_callback = callback;
    return 0;
}

VOSKEL_API int ASF_CreateReader(void** handle, const char* path)
{
    // The handle is cleared before opening, so any failure, thrown or returned, leaves the caller
    // with a null handle.
    if (handle == nullptr) return 1;
    *handle = nullptr;
    return Guard([&] {
        std::unique_ptr<CAsfReader> reader = CAsfReader::Open(path);
        // An empty pointer from Open means the file could not be opened as a reader.
        if (!reader) return 1;
        *handle = reader.release();
        return 0;
    });
}

VOSKEL_API int ASF_ReadFileInfo(void* handle, ASF_FILE_INFO* info)
{
    if (handle == nullptr || info == nullptr) return 1;
    static_cast<CAsfReader*>(handle)->FillInfo(*info);
    return 0;
}

VOSKEL_API int ASF_ReadFrame(void* handle, ASF_FRAME* frame)
{
    if (handle == nullptr || frame == nullptr) return 1;
    return Guard([&] { return static_cast<CAsfReader*>(handle)->Read(*frame, false); });
}

VOSKEL_API int ASF_FreeFrame(ASF_FRAME* frame)
{
    if (frame == nullptr) return 1;
    // The frame's owner is the packet that holds its data; it is freed here, and the frame is then
    // zeroed so that a second free finds no owner.
    auto* packet = static_cast<AVPacket*>(frame->owner);
    av_packet_free(&packet);
    *frame = ASF_FRAME{};
    return 0;
}

// Only the time is used; the other arguments are ignored.
VOSKEL_API int ASF_SeekFrame(void* handle, int, int64_t timeMs, int)
{
    if (handle == nullptr) return 1;
    return Guard([&] { return static_cast<CAsfReader*>(handle)->Seek(timeMs); });
}

VOSKEL_API int ASF_BackwardIFrame(void* handle, ASF_FRAME* frame)
{
    if (handle == nullptr || frame == nullptr) return 1;
    return Guard([&] { return static_cast<CAsfReader*>(handle)->Read(*frame, true); });
}

VOSKEL_API int ASF_DestroyReader(void* handle)
{
    // Deleting a null handle does nothing, so it still returns 0.
    delete static_cast<CAsfReader*>(handle);
    return 0;
}

namespace {

// The getter is picked by member pointer; the data pointer handed out refers into the vector the
// getter returns, not into a copy, and the size is cut to 32 bits.
int HandOutHeader(void* handle, const uint8_t** data, uint32_t* length,
                  const std::vector<uint8_t>& (CAsfReader::*header)() const)
{
    if (handle == nullptr || data == nullptr || length == nullptr) return 1;
    const std::vector<uint8_t>& bytes = (static_cast<CAsfReader*>(handle)->*header)();
    *data = bytes.data();
    *length = static_cast<uint32_t>(bytes.size());
    return 0;
}

} // namespace

VOSKEL_API int ASF_GetVideoHeader(void* handle, const uint8_t** data, uint32_t* length)
{
    return HandOutHeader(handle, data, length, &CAsfReader::VideoHeader);
}

VOSKEL_API int ASF_GetAudioHeader(void* handle, const uint8_t** data, uint32_t* length)
{
    return HandOutHeader(handle, data, length, &CAsfReader::AudioHeader);
}

VOSKEL_API int ASF_ReadSkipped(void* handle, ASF_SKIPPED* skipped)
{
    if (handle == nullptr || skipped == nullptr) return 1;
    const auto range = static_cast<CAsfReader*>(handle)->TakeSkipped();
    // Returns 1 when the reader has no skipped range to give.
    if (!range) return 1;
    *skipped = ASF_SKIPPED{};
    skipped->offset = range->offset;
    skipped->bytes = range->bytes;
    if (range->lostMs) {
        skipped->lost = 1;
        std::tie(skipped->lostFromMs, skipped->lostToMs) = *range->lostMs;
    }
    if (range->repeatedMs) {
        skipped->repeated = 1;
        std::tie(skipped->repeatedFromMs, skipped->repeatedToMs) = *range->repeatedMs;
    }
    return 0;
}
