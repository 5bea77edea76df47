/*
 * Runs one export job. Open opens every channel's reader and derives the group's begin and end
 * time stamps from the earliest channel begin and the longest channel span. Start seeks and starts
 * each reader and then a clock thread; readers push frames into DispatchInfoFrame, which drops
 * repeated or earlier time stamps and sends the rest to the output file or the frame callback. The
 * clock advances a virtual time stamp at 100 times real time and fires the end callback once every
 * channel is done and the clock is within 30 s of the end. ReadInfoFrame performs the same
 * dispatch on the caller's thread.
 */
#include "MulPlay.h"

#include "AutoLock.h"
#include "Player.h"
#include "PtsMath.h"
#include "WinEvent.h"
#include "WinTime.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <pthread.h>

namespace {

// Interval between clock steps; it also bounds how long a stop waits for the clock thread.
constexpr DWORD kClockCycleMs = 10;
// Extra wait per cycle while paused, so a paused clock polls less often.
constexpr DWORD kPausedExtraMs = 50;
constexpr int64_t kClockMicrosPerMs = 100000; // 100 times real time
// 30 s in microseconds: the clock counts as near the end once it passes m_endPts minus this.
constexpr int64_t kEndMargin = 30000000;

} // namespace

CMulPlay::CMulPlay() = default;

CMulPlay::~CMulPlay()
{
    Close();
}

int CMulPlay::Close()
{
    // Threads are stopped before the channels close, so no reader touches a closed file; the
    // output is finished under the callback lock, after the last dispatch.
    Stop();
    CloseChannels();
    CAutoLock lock(&m_callbackLock);
    return m_output.Finish() ? 0 : 1;
}

int CMulPlay::Open(const char* plugin, const char (*paths)[MAX_PATH], const int* channels, int count)
{
    CAutoLock lock(&m_jobLock);
    if (count <= 0 || paths == nullptr || channels == nullptr) return 1;
    m_count = std::min(count, kGpsExportMaxChannels);
    for (int i = 0; i < m_count; ++i) {
        int result = 1;
        // A path that fills all MAX_PATH bytes has no terminator; it is refused with 1 and no
        // reader is created.
        if (strnlen(paths[i], MAX_PATH) < static_cast<size_t>(MAX_PATH)) {
            m_players[i] = std::make_unique<CPlayer>(this, i);
            result = m_players[i]->Open(plugin, paths[i], channels[i]);
        }
        if (result != 0) {
            // A failing channel closes those already opened, so the job never holds a partial
            // group.
            CloseChannels();
            return result;
        }
        // m_beginPts ends up as the earliest channel begin.
        if (i == 0 || m_players[i]->GetBeginPts() < m_beginPts) m_beginPts = m_players[i]->GetBeginPts();
    }
    int64_t lengthMs = 0;
    for (int i = 0; i < m_count; ++i) {
        // Example: channel A begins at 1000000 µs and lasts 60000 ms, channel B begins at 11000000
        // µs and lasts 55000 ms; B's offset is 10000 ms, so lengthMs = max(60000, 65000) = 65000
        // and m_endPts = 1000000 + 65000000 = 66000000.
        const int64_t offsetMs = PtsSub(m_players[i]->GetBeginPts(), m_beginPts) / 1000;
        lengthMs = std::max(lengthMs, PtsAdd(m_players[i]->GetDurationMs(), offsetMs));
    }
    // Clamped so that even a saturated sum fits the int m_lengthMs.
    m_lengthMs = static_cast<int>(std::clamp<int64_t>(lengthMs, 0, INT_MAX));
    m_endPts = PtsAdd(m_beginPts, static_cast<int64_t>(m_lengthMs) * 1000);
    return 0;
}

void CMulPlay::CloseChannels()
{
    for (auto& player : m_players) {
        if (player != nullptr) player->Close();
        player.reset();
    }
    m_count = 0;
}

int CMulPlay::ExportFile(int type, const char* basePath)
{
    CAutoLock lock(&m_callbackLock);
    return m_output.Choose(type, basePath);
}

int CMulPlay::GetFilePath(char* out, int size) const
{
    const std::string& path = m_output.GetPath();
    // out is emptied first, so every failing call leaves an empty string whenever size allows one.
    if (out != nullptr && size > 0) *out = '\0';
    // A cut path would name another file: refused.
    if (m_output.GetType() == GPS_EXPORT_CALLBACK || path.empty() || out == nullptr ||
        path.size() >= static_cast<size_t>(std::max(size, 0))) {
        return 1;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

void CMulPlay::SetBFrameCallBack(void* user, BFrameCallBack cb)
{
    CAutoLock lock(&m_callbackLock);
    m_frameCallBack = cb;
    m_frameUser = user;
}

void CMulPlay::SetEndCallBack(void* user, EndCallBack cb)
{
    // The clock thread reads these under the job lock.
    CAutoLock lock(&m_jobLock);
    m_endCallBack = cb;
    m_endUser = user;
}

int CMulPlay::Start(int startMs, int endMs)
{
    m_cancel = false;
    bool dispatched = false;
    {
        CAutoLock lock(&m_callbackLock);
        // When frames were dispatched before, as on a restart, the clock keeps its value instead
        // of going back to the group's begin.
        dispatched = m_lastPts.has_value();
    }
    {
        CAutoLock lock(&m_jobLock);
        m_pause = 0;
        m_endNotified = 0;
        if (!dispatched) m_clock = m_beginPts;
    }
    for (auto& player : m_players) {
        if (player != nullptr) player->Start(startMs, endMs);
    }
    m_clockThread.StartThread(ClockProc, this);
    return 0;
}

int CMulPlay::Stop()
{
    // m_cancel is set first so a ReadInfoFrame on another thread ends at its next frame; then
    // every reader and the clock thread are joined.
    m_cancel = true;
    for (auto& player : m_players) {
        if (player != nullptr) player->StopReader();
    }
    m_clockThread.StopThread(INFINITE);
    return 0;
}

int CMulPlay::Pause(int pause)
{
    CAutoLock lock(&m_jobLock);
    m_pause = pause;
    return 0;
}

int CMulPlay::ReadInfoFrame()
{
    m_cancel = false;
    {
        CAutoLock lock(&m_callbackLock);
        // Forgetting the last time stamp lets a repeated full read dispatch everything again.
        m_lastPts.reset();
    }
    for (auto& player : m_players) {
        // Channels are read one after another, so the dispatch filter lets a later channel add
        // only time stamps past the last one dispatched.
        if (player != nullptr) player->ReadAll(m_cancel);
    }
    return 0;
}

void CMulPlay::DispatchInfoFrame(int channel, const uint8_t* data, int length, int64_t pts)
{
    CAutoLock lock(&m_callbackLock);
    // Each time stamp passes once across the channels; a channel's own
    // frames of one time stamp (a GPS and a G-sensor reading) all pass.
    if (m_lastPts && (pts < *m_lastPts || (pts == *m_lastPts && channel != m_lastChannel))) return;
    InfoBlocks blocks;
    // Empty or malformed frames are dropped without updating the last time stamp.
    if (length <= 0 || !ReadInfoBlocks(data, static_cast<size_t>(length), blocks)) return;
    if (m_output.GetType() != GPS_EXPORT_CALLBACK) {
        m_output.Write(blocks, pts);
    } else if (m_frameCallBack != nullptr) {
        m_frameCallBack(channel, reinterpret_cast<const char*>(data), length, pts, m_frameUser);
    }
    // Recorded only once a frame has passed, so a rejected frame never blocks its time stamp for
    // the other channels.
    m_lastPts = pts;
    m_lastChannel = channel;
}

DWORD __stdcall CMulPlay::ClockProc(void* self)
{
    pthread_setname_np(pthread_self(), "gps clock");
    auto* job = static_cast<CMulPlay*>(self);
    job->RunClock(job->m_clockThread.GetStopEvent());
    return 0;
}

void CMulPlay::RunClock(HANDLE stop)
{
    // reference is the tick count up to which real time has already been turned into clock time.
    DWORD reference = GetTickCount();
    int wasPaused = 0;
    {
        CAutoLock lock(&m_jobLock);
        wasPaused = m_pause;
    }
    while (WaitForSingleObject(stop, kClockCycleMs) == WAIT_TIMEOUT) {
        int paused = 0;
        {
            CAutoLock lock(&m_jobLock);
            paused = m_pause;
            if (!paused) {
                const DWORD now = GetTickCount();
                // After a pause, the paused interval is skipped instead of being added to the
                // clock.
                if (wasPaused) reference = now;
                // While the told end still holds, the clock stays frozen.
                if (EndTest() == 0) {
                    // Example: 10 ms of ticks add 10 × 100000 = 1000000 µs, one second of
                    // recording per clock cycle.
                    m_clock = PtsAdd(m_clock, static_cast<int64_t>(now - reference) * kClockMicrosPerMs);
                    reference = now;
                }
            }
            wasPaused = paused;
        }
        // Waiting outside the lock keeps Pause and the setters responsive.
        if (paused && WaitForSingleObject(stop, kPausedExtraMs) == WAIT_OBJECT_0) return;
    }
}

int CMulPlay::EndTest()
{
    // Signed: a group shorter than the margin whose clock starts near 0 ends
    // too.
    const bool nearEnd = m_clock > PtsSub(m_endPts, kEndMargin);
    // An empty slot counts as done.
    const bool allDone = std::all_of(m_players.begin(), m_players.end(),
                                     [](const auto& player) { return player == nullptr || player->IsDone(); });
    if (nearEnd && allDone) {
        // m_endNotified lets the callback fire once per end; it is cleared whenever the condition
        // stops holding, so a later end fires again.
        if (m_endCallBack != nullptr && m_endNotified == 0) {
            m_endCallBack(0, m_endUser);
            m_endNotified = 1;
        }
        return m_endNotified;
    }
    m_endNotified = 0;
    return 0;
}
