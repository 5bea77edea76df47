/*
 * Runs one copy on its own worker: the constructor starts Run, the progress callback publishes
 * byte counts and polls the cancel flag, and the destructor cancels and joins.
 */
#include "RecordingCopy.h"

#include "AVPlay.h"
#include "WinFile.h"

#include <pthread.h>

#include <utility>

CRecordingCopy::CRecordingCopy(std::string plugin, std::string source, std::string target)
    : m_plugin(std::move(plugin)), m_source(std::move(source)), m_target(std::move(target)),
      m_worker([this] { Run(); })
{
}

CRecordingCopy::~CRecordingCopy()
{
    Cancel();
    m_worker.join();
}

void CRecordingCopy::Run()
{
    pthread_setname_np(pthread_self(), "copy");
    // The core and the plug-ins copy on this thread: the watch hears them.
    const CCopyProgress watch([this](uint64_t copied, uint64_t total) {
        m_total = total;
        m_copied = copied;
        return !m_cancel;
    });
    // A target of MAX_PATH bytes or more fails without calling the core.
    const bool copied = m_target.size() < MAX_PATH &&
                        AVPLAY_CopyFile(m_plugin.empty() ? nullptr : m_plugin.c_str(), m_source.c_str(),
                                        m_target.c_str(), 0) == 0;
    // A failed copy reads as Cancelled whenever the cancel flag was set.
    m_state = copied ? State::Copied : m_cancel ? State::Cancelled : State::Failed;
}
