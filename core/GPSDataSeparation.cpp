/*
 * Reads one channel of a recording through a CSrcFile on a worker thread. Start installs OnFrame
 * as the source's frame hook, then Run steps the source until it ends or the worker's stop event
 * is set. The hook forwards each frame to the frame callback. Only a run that reached the end
 * calls the message callback, with 1 and 0. Open and the destructor stop any worker first.
 */
#include "GPSDataSeparation.h"

#include "SrcFile.h"
#include "WinEvent.h"

#include <cstring>
#include <pthread.h>

CGPSDataSeparation::CGPSDataSeparation(CAVFileMgr* manager) : m_manager(manager) {}

CGPSDataSeparation::~CGPSDataSeparation()
{
    Stop();
}

int CGPSDataSeparation::Open(const char* plugin, const char* file, int channel, const char* password)
{
    Stop();
    char entry[40] = {};
    // The first 39 bytes of the entry are copied into the zeroed buffer, so it always ends with a
    // zero byte. The buffer is wiped after the open.
    if (password != nullptr) std::memcpy(entry, password, sizeof entry - 1);
    auto source = std::make_unique<CSrcFile>(m_manager);
    const int result = source->Open(plugin, file, channel, 0, entry, password != nullptr ? 1 : 0);
    std::memset(entry, 0, sizeof entry);
    // A failed open leaves m_source as it was.
    if (result != 0) return result;
    m_source = std::move(source);
    return 0;
}

void CGPSDataSeparation::SetMsgCallBack(void* user, GPSDataMsgCallBack callBack)
{
    m_msgCallBack = callBack;
    m_msgUser = callBack != nullptr ? user : nullptr;
}

void CGPSDataSeparation::SetFrameCallBack(void* user, GPSDataFrameCallBack callBack)
{
    m_frameCallBack = callBack;
    m_frameUser = callBack != nullptr ? user : nullptr;
}

int CGPSDataSeparation::Start()
{
    if (!m_source || m_worker.HasThread()) return 1;
    // The hook is in place before the first frame is read.
    m_source->SetFrameHook(&CGPSDataSeparation::OnFrame, this, true);
    // StartThread answers non-zero on success, which this call turns into 0.
    return m_worker.StartThread(&CGPSDataSeparation::SeparationProcess, this) != 0 ? 0 : 1;
}

void CGPSDataSeparation::Stop()
{
    m_worker.StopThread(INFINITE);
}

DWORD __stdcall CGPSDataSeparation::SeparationProcess(void* parameter)
{
    pthread_setname_np(pthread_self(), "SeparationProc");
    static_cast<CGPSDataSeparation*>(parameter)->Run();
    return 0;
}

void __stdcall CGPSDataSeparation::OnFrame(int type, const uint8_t* data, int length, int64_t pts, void* user)
{
    auto* self = static_cast<CGPSDataSeparation*>(user);
    if (self->m_frameCallBack != nullptr)
        self->m_frameCallBack(type, reinterpret_cast<const char*>(data), length, pts, self->m_frameUser);
}

void CGPSDataSeparation::Run()
{
    bool stopped = false;
    while (!m_source->IsEnd()) {
        if (WaitForSingleObject(m_worker.GetStopEvent(), 0) != WAIT_TIMEOUT) {
            stopped = true;
            break;
        }
        if (m_source->ReadStep(0) == 0 && m_source->IsEnd()) break;
    }
    if (!stopped && m_msgCallBack != nullptr) m_msgCallBack(1, 0, m_msgUser);
}
