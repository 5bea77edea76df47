#include "Player.h"

#include "AVFile.h"
#include "AVFileMgr.h"
#include "AutoLock.h"
#include "MulPlay.h"
#include "PtsMath.h"
#include "WinEvent.h"

#include <cstdio>
#include <utility>
#include <pthread.h>

namespace {

constexpr int kQueueFrames = 300;
constexpr int kQueueBytes = 1536000;
constexpr int kRefillBelow = 10;
constexpr DWORD kCycleMs = 10;
constexpr int64_t kEndLimitMargin = 500000;

// An information record the job can take: the queue's copy-out buffer bounds
// its length.
bool IsInfoRecord(const _tagFrameInfo& record)
{
    return record.type == REC_FRAME_INFO && record.length > 0 &&
           record.length <= static_cast<uint32_t>(CPlayer::kFrameBufferBytes) && record.data != nullptr;
}

bool IsSet(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

} // namespace

CPlayer::CPlayer(CMulPlay* owner, int index)
    : m_index(index), m_owner(owner), m_frameBuffer(std::make_unique<char[]>(kFrameBufferBytes))
{
}

CPlayer::~CPlayer()
{
    Close();
}

int CPlayer::Open(const char* plugin, const char* path, int channel)
{
    StopReader();
    CAutoLock lock(&m_lock);
    m_file.reset();
    const int result = CAVFileMgr::Instance().OpenFile(plugin, path, channel, m_file);
    if (result != 0) return result;
    m_info = _tagRecFileInfo{};
    m_file->GetFileInfo(&m_info);
    m_done = false;
    m_queue.Init(kQueueFrames, kQueueBytes);
    return 0;
}

void CPlayer::Close()
{
    {
        CAutoLock lock(&m_lock);
        m_owner = nullptr;
    }
    StopReader();
    CAutoLock lock(&m_lock);
    m_file.reset();
}

void CPlayer::Start(int startMs, int endMs)
{
    if (m_file == nullptr) return;
    StopReader();
    {
        CAutoLock lock(&m_lock);
        m_queue.Reset();
        m_lastPts = 0;
        m_file->SeekIFrame(PtsAdd(m_info.beginPts, static_cast<int64_t>(startMs) * 1000));
        m_endLimit.reset();
        if (endMs != 0) {
            _tagRecFileInfo info{};
            m_file->GetFileInfo(&info);
            if (endMs != info.durationMs) {
                m_endLimit = PtsAdd(PtsAdd(m_info.beginPts, static_cast<int64_t>(endMs) * 1000), kEndLimitMargin);
            }
        }
        m_queue.Reset();
        m_held.clear();
        m_done = false;
    }
    m_thread.StartThread(ReaderProc, this);
}

void CPlayer::StopReader()
{
    m_thread.StopThread(INFINITE);
}

DWORD __stdcall CPlayer::ReaderProc(void* self)
{
    auto* player = static_cast<CPlayer*>(self);
    char name[16];
    std::snprintf(name, sizeof name, "gps ch%02d", player->m_index);
    pthread_setname_np(pthread_self(), name);
    player->RunReader(player->m_thread.GetStopEvent());
    return 0;
}

void CPlayer::RunReader(HANDLE stop)
{
    do {
        CAutoLock lock(&m_lock);
        if (m_queue.GetCount() < kRefillBelow) Refill(stop);
        if (m_queue.GetCount() > 0) Dispatch();
    } while (WaitForSingleObject(stop, kCycleMs) == WAIT_TIMEOUT);
}

void CPlayer::Refill(HANDLE stop)
{
    if (LimitReached()) {
        m_done = true;
        return;
    }
    // One refill queues every information frame of one time stamp (a GPS and
    // a G-sensor reading may come as two frames): the dispatch hands them on
    // together, so another channel reading the same frames cannot pass that
    // time stamp between them. The first frame of the next time stamp waits
    // here for the next refill.
    std::optional<int64_t> groupPts;
    std::vector<HeldFrame> next;
    const auto take = [&](const _tagQueueFrame& head, const char* data) {
        if (!next.empty() || (groupPts && head.pts != *groupPts)) {
            next.push_back({head, std::vector<char>(data, data + head.length)});
            return;
        }
        groupPts = head.pts;
        m_queue.Push(&head, data);
        m_done = false;
    };
    for (const HeldFrame& held : std::exchange(m_held, {})) take(held.head, held.data.data());
    // A recording without information frames is read through in one refill;
    // the stop event is tested at every read so that a stop does not wait
    // for the whole file.
    while (next.empty() && !IsSet(stop)) {
        _tagFrameInfo frame{};
        _tagFrameInfo infoFrame{};
        if (m_file->ReadFrame(&frame, &infoFrame) != 0) {
            m_done = true;
            return;
        }
        for (const _tagFrameInfo& record : {frame, infoFrame}) {
            if (!IsInfoRecord(record)) continue;
            const _tagQueueFrame head{REC_FRAME_INFO, static_cast<int>(record.length), record.pts};
            take(head, reinterpret_cast<const char*>(record.data));
        }
    }
    m_held = std::move(next);
}

void CPlayer::Dispatch()
{
    if (LimitReached()) return;
    // The job's dispatch lock spans the whole refill's frames (lock order:
    // this channel's lock, then the job's).
    CAutoLock dispatching(m_owner != nullptr ? m_owner->GetDispatchLock() : nullptr);
    _tagQueueFrame head{};
    // Every queued frame fits the buffer: longer ones were never queued.
    while (m_queue.Pop(&head, m_frameBuffer.get()) != 0) {
        if (head.type == REC_FRAME_INFO && m_owner != nullptr) {
            m_owner->DispatchInfoFrame(m_index, reinterpret_cast<const uint8_t*>(m_frameBuffer.get()), head.length,
                                       head.pts);
        }
        m_lastPts = head.pts;
    }
}

void CPlayer::ReadAll(const std::atomic<bool>& cancel)
{
    CAutoLock lock(&m_lock);
    if (m_file == nullptr) return;
    m_file->SeekBegin();
    while (!cancel) {
        _tagFrameInfo frame{};
        _tagFrameInfo infoFrame{};
        if (m_file->ReadFrame(&frame, &infoFrame) != 0) return;
        for (const _tagFrameInfo& record : {frame, infoFrame}) {
            if (IsInfoRecord(record) && m_owner != nullptr) {
                m_owner->DispatchInfoFrame(m_index, record.data, static_cast<int>(record.length), record.pts);
            }
        }
    }
}
