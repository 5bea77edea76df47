/*
 * Runs one GPS-export read per Start on a CStaleWorkers thread and gathers each frame's GPS and
 * status blocks into a RecordedReadings that is posted to the window. A Job shared by the owner
 * and the worker holds the library handle under a mutex, so Stop can call GpsDataExport_Stop on a
 * read in progress. Its stopped flag covers a Stop that arrives before the handle is published.
 * Start always stops the previous load first.
 */
#include "ReadingLoader.h"

#include "FrameInfoFeed.h"
#include "GpsDataExport.h"
#include "Message.h"

#include <cstring>
#include <mutex>

// Shared by the owner and the worker: the library's job, so that a stop
// reaches a read in progress.
struct CReadingLoader::Job
{
    std::mutex lock;
    GpsExportHandle handle = nullptr; // while the worker reads; guarded by lock
    bool stopped = false;             // guarded by lock
};

namespace {

// The library's frame callback, on the worker: the blocks of each frame.
void __stdcall Collect(int, const char* data, int length, int64_t pts, void* user)
{
    // `user` is the worker's local RecordedReadings, handed over at SetBFrameCallBack; a frame
    // with neither block adds nothing.
    auto& readings = *static_cast<RecordedReadings*>(user);
    const InfoFrameBlocks blocks = ParseInfoFrame(data, length);
    if (blocks.gps) readings.gps.emplace_back(pts, *blocks.gps);
    if (blocks.status) readings.status.emplace_back(pts, *blocks.status);
}

} // namespace

CReadingLoader::CReadingLoader(HWND notify, UINT message) : m_notify(notify), m_message(message) {}

CReadingLoader::~CReadingLoader()
{
    Stop();
}

void CReadingLoader::Start(uint64_t generation, const std::string& plugin, const std::string& path, int channel)
{
    Stop();
    // The library takes fixed MAX_PATH buffers. An empty path, or one that leaves no room for the
    // zeroed terminator, starts no load.
    if (path.empty() || path.size() >= MAX_PATH) return;
    auto job = std::make_shared<Job>();
    m_job = job;
    m_workers.Start("readings", [job, generation, plugin, path, channel, notify = m_notify,
                                 message = m_message](const std::atomic<bool>& stale) {
        char paths[1][MAX_PATH] = {};
        std::memcpy(paths[0], path.data(), path.size());
        const int channels[1] = {channel};
        GpsExportHandle handle = nullptr;
        // A failed open posts nothing, so the window hears nothing of that load.
        if (GpsDataExport_OpenFile(plugin.empty() ? nullptr : plugin.c_str(), paths, channels, 1, &handle) != 0)
            return;
        {
            std::lock_guard guard(job->lock);
            // The stopped flag is tested under the same lock that publishes the handle. A Stop
            // therefore either finds the handle and stops it or has already set the flag.
            if (job->stopped) {
                GpsDataExport_CloseFile(handle);
                return;
            }
            job->handle = handle;
        }
        RecordedReadings readings;
        readings.generation = generation;
        GpsDataExport_SetBFrameCallBack(handle, &readings, &Collect);
        GpsDataExport_ReadInfoFrame(handle);
        {
            std::lock_guard guard(job->lock);
            // The handle is cleared before it is closed, so Stop never calls GpsDataExport_Stop on
            // a closed handle.
            job->handle = nullptr;
        }
        GpsDataExport_CloseFile(handle);
        // A load whose stale flag is raised posts nothing, and its readings are discarded with the
        // worker.
        if (!stale) mfcx::PostMsgWith(notify, message, 0, 0, std::move(readings));
    });
}

void CReadingLoader::Stop()
{
    if (m_job) {
        std::lock_guard guard(m_job->lock);
        m_job->stopped = true;
        // The call happens under the lock, so the worker cannot close the handle between the check
        // and the call.
        if (m_job->handle != nullptr) GpsDataExport_Stop(m_job->handle);
    }
    m_job.reset();
    m_workers.Stop();
}
