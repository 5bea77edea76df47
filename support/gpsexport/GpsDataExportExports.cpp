// The exported interface. Every export catches everything and answers 1, so
// no exception leaves the library.

#include "AVFileMgr.h"
#include "GpsDataExport.h"
#include "ModulePath.h"
#include "MulPlay.h"

#include <memory>
#include <utility>

namespace {

// Runs body and turns any exception into the failure result 1, so every export keeps the 0/1
// convention even when a plug-in or an allocation throws.
template <typename Body>
int Guard(Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return 1;
    }
}

// Runs `body` on the job behind a handle; 1 for a null handle.
template <typename Body>
int WithJob(GpsExportHandle handle, Body&& body)
{
    // A null handle fails before the cast; any other handle is taken to be the CMulPlay pointer
    // that GpsDataExport_OpenFile released into it.
    if (handle == nullptr) return 1;
    return Guard([&] { return body(*reinterpret_cast<CMulPlay*>(handle)); });
}

} // namespace

HORVEND_API int __stdcall GpsDataExport_Initialize()
{
    return Guard([] {
        // Plug-ins are searched under the folder that GetAppPath resolves; LoadPlugins' outcome is
        // not looked at, so the result is 0 whenever nothing throws.
        CAVFileMgr::Instance().LoadPlugins(GetAppPath());
        return 0;
    });
}

HORVEND_API int __stdcall GpsDataExport_UnInitialize()
{
    // FreePlugins answers false while an export job is still open, which becomes 1.
    return Guard([] { return CAVFileMgr::Instance().FreePlugins() ? 0 : 1; });
}

HORVEND_API int __stdcall GpsDataExport_CheckFolder(const char* folder, char* plugin)
{
    // Null arguments are refused before the manager is reached; otherwise the manager's own result
    // passes through.
    if (folder == nullptr || plugin == nullptr) return 1;
    return Guard([&] { return CAVFileMgr::Instance().CheckFolder(folder, plugin); });
}

HORVEND_API int __stdcall GpsDataExport_SearchFile(const char* folder, const char* plugin, void* user,
                                                   SearchFileCallBack cb)
{
    if (folder == nullptr || plugin == nullptr) return 1;
    return Guard([&] { return CAVFileMgr::Instance().SearchFile(folder, plugin, user, cb); });
}

HORVEND_API int __stdcall GpsDataExport_OpenFile(const char* plugin, const char paths[][MAX_PATH], const int* channels,
                                                 int count, GpsExportHandle* handle)
{
    // Without somewhere to put the handle, no job is created.
    if (handle == nullptr) return 1;
    return Guard([&] {
        // The unique_ptr owns the job until Open succeeds: on a failing result or an exception the
        // job is destroyed here, its destructor closing any channels already opened, and *handle
        // stays untouched.
        auto job = std::make_unique<CMulPlay>();
        const int result = job->Open(plugin, paths, channels, count);
        // Ownership passes to the client, who gives it back only through GpsDataExport_CloseFile.
        if (result == 0) *handle = reinterpret_cast<GpsExportHandle>(job.release());
        return result;
    });
}

HORVEND_API int __stdcall GpsDataExport_ExportFile(GpsExportHandle handle, int type, const char* basePath)
{
    return WithJob(handle, [&](CMulPlay& job) { return job.ExportFile(type, basePath); });
}

HORVEND_API int __stdcall GpsDataExport_GetFilePath(GpsExportHandle handle, char* out, int size)
{
    return WithJob(handle, [&](CMulPlay& job) { return job.GetFilePath(out, size); });
}

HORVEND_API int __stdcall GpsDataExport_SetBFrameCallBack(GpsExportHandle handle, void* user, BFrameCallBack cb)
{
    // The setters answer 0 for any non-null handle.
    return WithJob(handle, [&](CMulPlay& job) {
        job.SetBFrameCallBack(user, cb);
        return 0;
    });
}

HORVEND_API int __stdcall GpsDataExport_SetEndCallBack(GpsExportHandle handle, void* user, EndCallBack cb)
{
    return WithJob(handle, [&](CMulPlay& job) {
        job.SetEndCallBack(user, cb);
        return 0;
    });
}

HORVEND_API int __stdcall GpsDataExport_Start(GpsExportHandle handle, int startMs, int endMs)
{
    return WithJob(handle, [&](CMulPlay& job) { return job.Start(startMs, endMs); });
}

HORVEND_API int __stdcall GpsDataExport_Stop(GpsExportHandle handle)
{
    return WithJob(handle, [](CMulPlay& job) { return job.Stop(); });
}

HORVEND_API int __stdcall GpsDataExport_Pause(GpsExportHandle handle, int pause)
{
    return WithJob(handle, [&](CMulPlay& job) { return job.Pause(pause); });
}

HORVEND_API int __stdcall GpsDataExport_ReadInfoFrame(GpsExportHandle handle)
{
    return WithJob(handle, [](CMulPlay& job) { return job.ReadInfoFrame(); });
}

HORVEND_API int __stdcall GpsDataExport_CloseFile(GpsExportHandle handle)
{
    return WithJob(handle, [](CMulPlay& job) {
        const int result = job.Close();
        // The job came from make_unique in GpsDataExport_OpenFile, so delete is its matching
        // release; the handle must not be used after this call.
        delete &job;
        return result;
    });
}
