// The library's class over CElementaryStream. Nothing is thrown across it.

#include "VorskApi.h"

#include "ElementaryStream.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

CElementaryStream* StreamOf(void* handle)
{
    return static_cast<CElementaryStream*>(handle);
}

// Calls `body` on the stream behind `handle`. A null handle gives `failure` without calling it,
// and any exception from `body` is turned into `failure` too.
template <typename Body>
int Guard(void* handle, int failure, Body&& body)
{
    if (handle == nullptr) return failure;
    try {
        return body(*StreamOf(handle));
    } catch (...) {
        return failure;
    }
}

} // namespace

CFF_VorskApi::CFF_VorskApi(uint8_t, uint8_t, uint8_t)
{
    // Damaged streams are answered by results, not console noise.
    av_log_set_level(AV_LOG_QUIET);
}

CFF_VorskApi::~CFF_VorskApi() = default;

int CFF_VorskApi::IsValidFileName(const char* name)
{
    CElementaryStream::NameFields fields;
    // Gives 0 only for a non-null name that ParseName accepts; the parsed fields are thrown away.
    return name != nullptr && CElementaryStream::ParseName(name, fields) ? 0 : -1;
}

void* CFF_VorskApi::Open(const char* path, int, void*)
{
    try {
        // Ownership of the opened stream passes to the caller as the handle; Close deletes it.
        return CElementaryStream::Open(path).release();
    } catch (...) {
        return nullptr;
    }
}

int CFF_VorskApi::GetFileInfoByHandle(void* handle, stFF_FileInfo_t* info)
{
    if (info == nullptr) return -1;
    return Guard(handle, -1, [&](CElementaryStream& stream) {
        *info = stream.Info();
        return 0;
    });
}

int CFF_VorskApi::ReadFrame(void* handle, stFF_AVFrame_t* frame)
{
    // A missing record answers 1, the same as the stream's end.
    if (frame == nullptr) return 1;
    return Guard(handle, 1, [&](CElementaryStream& stream) { return stream.Read(*frame); });
}

int CFF_VorskApi::ReadNextIFrame(void* handle, stFF_AVFrame_t* frame, uint8_t)
{
    if (frame == nullptr) return 1;
    return Guard(handle, 1, [&](CElementaryStream& stream) { return stream.ReadNextKey(*frame); });
}

int CFF_VorskApi::ReadPreIFrame(void* handle, stFF_AVFrame_t* frame, uint8_t)
{
    if (frame == nullptr) return 1;
    return Guard(handle, 1, [&](CElementaryStream& stream) { return stream.ReadPreviousKey(*frame); });
}

int CFF_VorskApi::SeekFrameByPts(void* handle, int, int64_t timeMs)
{
    // The channel argument is not passed on; only the time reaches Seek.
    return Guard(handle, -1, [&](CElementaryStream& stream) { return stream.Seek(timeMs); });
}

int CFF_VorskApi::Close(void* handle)
{
    // Deleting a null pointer does nothing, so a null handle also gives 0. A handle must not be
    // closed twice.
    delete StreamOf(handle);
    return 0;
}
