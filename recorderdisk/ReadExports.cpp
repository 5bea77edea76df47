// The read exports of the recorder disk reader: thin shells over CReadDisk.

#include "OpenParam.h"
#include "ReadDisk.h"
#include "VostrelRead.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The stream when it is one of the handle's.
ReadStream_t* OwnStream(CReadDisk* handle, ReadStream_t* stream)
{
    // A stream that was stopped, or that belongs to another handle, is not in this handle's list,
    // so it is refused before it is ever dereferenced.
    return handle != nullptr && stream != nullptr && handle->Owns(stream) ? stream : nullptr;
}

template <typename Read>
int FrameCall(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head, uint8_t** data, Read read)
{
    // Every frame export checks its pointers the same way and turns any exception from the read
    // into -1, so a failure never crosses the exported interface as a throw.
    if (OwnStream(handle, stream) == nullptr || head == nullptr || data == nullptr) return -1;
    try {
        return read(*handle, *stream, *head, data);
    } catch (...) {
        return -1;
    }
}

} // namespace

VOSTREL_API CReadDisk* __cdecl DR_Read_Init(const char* devicePath, uint32_t startLo, uint32_t startHi,
                                            uint32_t lengthLo, uint32_t lengthHi)
{
    try {
        // The handle is created even when the parameters are invalid or Open fails. The caller
        // still gets a handle that must go to DR_Read_Quit, and every read through it fails
        // because HasHeader is false.
        std::unique_ptr<CReadDisk> handle(new (std::nothrow) CReadDisk);
        if (handle == nullptr) return nullptr;
        if (const std::optional<PartOpenParam> param =
                MakeOpenParam(devicePath, startLo, startHi, lengthLo, lengthHi))
            handle->Open(*param);
        // Ownership passes to the caller only here, so an exception thrown before this point frees
        // the handle.
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

VOSTREL_API int __cdecl DR_Read_Quit(CReadDisk* handle)
{
    if (handle == nullptr) return -1;
    // Deleting the handle destroys every stream it still owns, so any stream pointers the caller
    // still holds are dead afterwards.
    delete handle;
    return 0;
}

VOSTREL_API int __cdecl DR_GetInfo(CReadDisk* handle, ChnInfo_t* out, RecordItem_t* record)
{
    if (handle == nullptr || out == nullptr || record == nullptr) return -1;
    // The output is cleared before the work starts, and again after an exception, so a failed call
    // never leaves part of the fields filled.
    std::memset(out, 0, sizeof *out);
    try {
        // The HasHeader check comes first because GetInfo reads the unit ring, which exists only
        // after a successful Open.
        return handle->HasHeader() && handle->Part().GetInfo(*record, *out) ? 0 : -1;
    } catch (...) {
        std::memset(out, 0, sizeof *out);
        return -1;
    }
}

VOSTREL_API int __cdecl DR_ReadCheckEncrypt(CReadDisk* handle, const char* password)
{
    if (handle == nullptr || !handle->HasHeader()) return -1;
    return handle->CheckEncrypt(password);
}

VOSTREL_API ReadStream_t* __cdecl DR_StartRead(CReadDisk* handle, int mode, const RecordItem_t* record)
{
    if (handle == nullptr || record == nullptr) return nullptr;
    try {
        return handle->StartRead(mode, *record);
    } catch (...) {
        return nullptr;
    }
}

VOSTREL_API ReadStream_t* __cdecl DR_StartUnitRead(CReadDisk* handle, int unit)
{
    // A negative unit is refused before the cast to unsigned. Otherwise, for example, -1 would
    // become a very large unit number.
    if (handle == nullptr || unit < 0) return nullptr;
    try {
        return handle->StartUnitRead(static_cast<uint32_t>(unit));
    } catch (...) {
        return nullptr;
    }
}

VOSTREL_API int __cdecl DR_StopRead(CReadDisk* handle, ReadStream_t* stream)
{
    if (OwnStream(handle, stream) == nullptr) return -1;
    // Ownership has just been confirmed, so the StopRead result is always true and is not checked.
    handle->StopRead(stream);
    return 0;
}

VOSTREL_API int __cdecl DR_StopUnitRead(CReadDisk* handle, ReadStream_t* stream)
{
    // Unit streams and record streams are stored in the same owned list, so stopping either kind
    // is the same operation.
    return DR_StopRead(handle, stream);
}

VOSTREL_API int __cdecl DR_SeekTime(CReadDisk* handle, ReadStream_t* stream, const int64_t* time)
{
    // Seeking applies only to record streams. A unit stream has no record window, so it is
    // refused.
    if (OwnStream(handle, stream) == nullptr || time == nullptr || stream->unitStream) return -1;
    try {
        return handle->Part().SeekTime(*stream, *time) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

VOSTREL_API int __cdecl DR_SeekPos(CReadDisk* handle, ReadStream_t* stream, const uint32_t* position)
{
    if (OwnStream(handle, stream) == nullptr || position == nullptr || stream->unitStream) return -1;
    try {
        // The current lock mask is passed in so that the payload count used for positioning skips
        // frames of locked channels in the same way reads do.
        return handle->Part().SeekPos(*stream, *position, handle->LockMask()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

VOSTREL_API int __cdecl DR_ReadFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                     uint8_t** data)
{
    return FrameCall(handle, stream, head, data,
                     [](CReadDisk& h, ReadStream_t& s, DiskFrameHead_t& fh, uint8_t** d) {
                         return h.ReadFrame(s, fh, d);
                     });
}

VOSTREL_API int __cdecl DR_ReadNextIFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                          uint8_t** data)
{
    return FrameCall(handle, stream, head, data,
                     [](CReadDisk& h, ReadStream_t& s, DiskFrameHead_t& fh, uint8_t** d) {
                         return h.StepKeyFrame(s, true, fh, d);
                     });
}

VOSTREL_API int __cdecl DR_ReadPrevIFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                          uint8_t** data)
{
    return FrameCall(handle, stream, head, data,
                     [](CReadDisk& h, ReadStream_t& s, DiskFrameHead_t& fh, uint8_t** d) {
                         return h.StepKeyFrame(s, false, fh, d);
                     });
}

VOSTREL_API int __cdecl DR_ReadUnitFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                         uint8_t** data)
{
    return FrameCall(handle, stream, head, data,
                     [](CReadDisk& h, ReadStream_t& s, DiskFrameHead_t& fh, uint8_t** d) {
                         return h.ReadUnitFrame(s, fh, d);
                     });
}

VOSTREL_API int __cdecl DR_FreeFrame(uint8_t** data)
{
    if (data == nullptr) return -1;
    // std::free ignores null. Because the caller's pointer is cleared after freeing, a second call
    // on the same pointer does nothing.
    std::free(*data);
    *data = nullptr;
    return 0;
}
