#include "MulPlay.h"

#include "AVFileMgr.h"
#include "AutoLock.h"
#include "DebugTrace.h"
#include "Player.h"
#include "ReadProblemReport.h"
#include "RecordingMath.h"
#include "RegularFile.h"
#include "VDEC.h"
#include "WinEvent.h"
#include "WinTime.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <vector>

namespace {

constexpr DWORD kTickMs = 10;
constexpr DWORD kPausedWaitMs = 50;
constexpr int64_t kEndSlackUs = 30000000;
constexpr int64_t kMaxPts = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinPts = std::numeric_limits<int64_t>::min();

// The clock step for d milliseconds at a rate code, in microseconds. 64-bit
// throughout so that no code and no tick gap wraps; saturates instead.
int64_t ScaledStepUs(DWORD d, int rateCode)
{
    uint64_t scaled = d;
    if (rateCode >= 11 && rateCode <= 19) {
        scaled = scaled * static_cast<uint64_t>(rateCode) / 10;
    } else if (rateCode > 0) {
        scaled <<= rateCode % 32; // below 2^63: d is below 2^32
    } else if (rateCode < 0) {
        scaled /= static_cast<uint64_t>(1 - static_cast<int64_t>(rateCode));
    }
    constexpr uint64_t kLimit = static_cast<uint64_t>(kMaxPts) / 1000;
    return scaled > kLimit ? kMaxPts : static_cast<int64_t>(scaled * 1000);
}

int64_t ShiftSaturated(int64_t value, int64_t delta)
{
    int64_t result = 0;
    if (!__builtin_add_overflow(value, delta, &result)) return result;
    return delta > 0 ? kMaxPts : kMinPts;
}

// Milliseconds from `from` to `to`, which is not before it.
int64_t ElapsedMs(int64_t from, int64_t to)
{
    return static_cast<int64_t>((static_cast<uint64_t>(to) - static_cast<uint64_t>(from)) / 1000);
}

// Tells why a channel's file did not open, where its reader did not: the
// file cannot be read (with the system's reason), or holds no recording.
void ReportChannelLeftOut(const char* file, const std::vector<ReadProblem>& heard)
{
    const bool told =
        std::any_of(heard.begin(), heard.end(), [&](const ReadProblem& p) { return p.path == file; });
    if (told) return;
    if (!OpenRegularFile(file, O_RDONLY).IsOpen()) {
        ReportUnreadable(file, errno);
    } else {
        ReportLeftOut(file, {ReasonCode::NoRecording});
    }
}

} // namespace

CMulPlay::CMulPlay(CAVFileMgr* manager, TickSource tick)
    : m_manager(manager != nullptr ? manager : CAVFileMgr::GetInstance()),
      m_tick(tick ? std::move(tick) : TickSource([] { return GetTickCount(); }))
{
}

CMulPlay::~CMulPlay()
{
    Close();
}

int CMulPlay::OpenFile(const char* plugin, const char (*files)[MAX_PATH], const int* subChannel, const HWND* wnd,
                       int count, const char* passwords, int passwordCount, int checkPassword)
{
    CAutoLock lock(&m_groupLock);
    if (count <= 0 || count > kMaxPlayChannels || files == nullptr) return 1;
    for (int i = 0; i < count; ++i)
        if (std::memchr(files[i], 0, MAX_PATH) == nullptr) return 1;
    ClosePlayers();
    m_longestMs = 0;
    int failure = 0; // the first channel's that did not open
    bool anyOpened = false;
    for (int i = 0; i < count; ++i) {
        m_players[i] = new CPlayer(this, i);
        m_count = i + 1;
        // The channels share the cores between their decoders.
        m_players[i]->SetDecodeThreads(DecodeThreadsFor(count));
        CThreadProblems heard;
        const int result = m_players[i]->Open(*m_manager, plugin, files[i], subChannel != nullptr ? subChannel[i] : 0,
                                              wnd != nullptr ? wnd[i] : nullptr, passwords, passwordCount,
                                              checkPassword);
        // A locked recording fails the group, so that the caller can ask
        // for the password; a channel whose file does not open is left out,
        // told, and the others play.
        if (result == 2) {
            Close();
            return result;
        }
        if (result != 0) {
            ReportChannelLeftOut(files[i], heard.Take());
            if (failure == 0) failure = result;
            continue;
        }
        _tagRecFileInfo info{};
        m_players[i]->GetFileInfo(&info);
        const int64_t begin = info.beginPts;
        if (!anyOpened || begin < m_groupStart) m_groupStart = begin;
        anyOpened = true;
    }
    if (!anyOpened) {
        Close();
        return failure;
    }
    std::vector<_tagRecFileInfo> infos;
    for (int i = 0; i < count; ++i) {
        if (!m_players[i]->IsOpen()) continue;
        m_players[i]->GetFileInfo(&infos.emplace_back());
    }
    m_longestMs = GroupDurationMs(infos);
    m_groupEnd = ShiftSaturated(m_groupStart, int64_t{m_longestMs} * 1000);
    return 0;
}

int CMulPlay::Close()
{
    Stop();
    CAutoLock lock(&m_groupLock);
    ClosePlayers();
    return 0;
}

void CMulPlay::ClosePlayers()
{
    for (CPlayer*& player : m_players) {
        if (player == nullptr) continue;
        player->ClearOwner();
        player->Close();
        delete player;
        player = nullptr;
    }
    m_count = 0;
}

int CMulPlay::Play()
{
    m_paused = 0;
    // A frame step ends with the pause it set: playing must not leave the
    // channels standing still.
    m_frameStep = 0;
    m_rateCode = 0;
    {
        CAutoLock lock(&m_groupLock);
        m_endReported = 0;
    }
    {
        CAutoLock lock(&m_callbackLock);
        if (m_lastInfoPts == 0) {
            m_clock = m_groupStart;
            MarkInfoReported(m_groupStart);
        }
    }
    for (int i = 0; i < m_count; ++i) m_players[i]->Start();
    if (!m_clockThread.HasThread()) {
        // The clock counts the time from here, not from whenever its thread runs.
        m_startTick = Tick();
        m_clockThread.StartThread(&CMulPlay::ClockThreadProc, this);
    }
    SetPaused(0);
    return 0;
}

int CMulPlay::Stop()
{
    for (int i = 0; i < m_count; ++i) m_players[i]->Stop();
    m_clockThread.StopThread(INFINITE);
    if (m_counted.exchange(false)) --s_playingGroups;
    return 0;
}

void CMulPlay::SetPaused(int pause)
{
    m_paused = pause;
    const bool playing = pause == 0 && m_clockThread.HasThread();
    if (m_counted.exchange(playing) != playing) s_playingGroups += playing ? 1 : -1;
}

int CMulPlay::Pause(int pause)
{
    CAutoLock lock(&m_groupLock);
    SetPaused(pause);
    m_frameStep = 0;
    for (int i = 0; i < m_count; ++i) m_players[i]->PauseSound(pause);
    WakeChannels();
    return 0;
}

int CMulPlay::SetPlayRate(int rateCode)
{
    if (rateCode == m_rateCode.load()) return 0;
    CAutoLock lock(&m_groupLock);
    if ((rateCode < 0) != (m_rateCode.load() < 0))
        for (int i = 0; i < m_count; ++i) m_players[i]->FlushQueues();
    m_rateCode = rateCode;
    for (int i = 0; i < m_count; ++i) m_players[i]->FollowRate();
    WakeChannels();
    return 0;
}

int CMulPlay::SetFrameMode(int direction)
{
    m_direction = direction;
    WakeChannels();
    return 0;
}

int CMulPlay::SetPlayMode(int mainChannel, int mode)
{
    m_mainChannel = mainChannel;
    m_playMode = mode;
    WakeChannels();
    return 0;
}

int CMulPlay::InGroupMs(int64_t ms) const
{
    // A group whose length no file tells is bounded by the start only.
    const int64_t end = m_longestMs > 0 ? m_longestMs : std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, end));
}

int CMulPlay::GetPlayTime(int* ms) const
{
    // The clock may stand a little past the end while the last pictures
    // play out; the play time stays within the group.
    const int64_t clock = m_clock.load();
    *ms = clock >= m_groupStart ? InGroupMs(ElapsedMs(m_groupStart, clock)) : 0;
    return 0;
}

int CMulPlay::SetPlayTime(int ms)
{
    CAutoLock lock(&m_groupLock);
    // A target outside the group goes to its start or its end.
    const int64_t target = ShiftSaturated(m_groupStart, int64_t{InGroupMs(ms)} * 1000);
    // The channels stand still until every one is at the new position and
    // the clock is there: none plays against a clock that is about to move.
    m_seeking = 1;
    for (int i = 0; i < m_count; ++i) m_players[i]->Seek(target);
    m_clock = target;
    {
        // Before the channels move on: one woken first would otherwise hand
        // the reading at the target itself, which counts as reported.
        CAutoLock callbackLock(&m_callbackLock);
        MarkInfoReported(target);
    }
    m_seeking = 0;
    WakeChannels();
    return 0;
}

void CMulPlay::WakeChannels()
{
    for (int i = 0; i < m_count; ++i) m_players[i]->Wake();
}

int CMulPlay::PlayFirstFrame()
{
    const DWORD start = GetTickCount();
    for (CPlayer* player : m_players)
        if (player != nullptr) player->ShowFirstFrame(1);
    DebugTrace("CMulPlay::PlayFirstFrame time[%d] filenum[%d]", static_cast<int>(GetTickCount() - start), m_count);
    return 0;
}

int CMulPlay::PlayOneFrame(int keyStep, int keyFrames)
{
    SetPaused(1);
    m_frameStep = 1;
    uint64_t smallest = std::numeric_limits<uint64_t>::max();
    for (CPlayer* player : m_players) {
        if (player == nullptr) continue;
        player->StepFrame(keyStep, keyFrames);
        smallest = std::min(smallest, static_cast<uint64_t>(player->GetLastShownPts()));
    }
    if (smallest != std::numeric_limits<uint64_t>::max() && smallest != 0) m_clock = static_cast<int64_t>(smallest);
    return 1;
}

int CMulPlay::ReadInfoFrame()
{
    for (CPlayer* player : m_players)
        if (player != nullptr) player->ReadInfoFrames();
    return 0;
}

void CMulPlay::SetMsgInitDraw(HWND wnd, UINT msg)
{
    m_initDrawMsg = msg;
    m_initDrawWnd = wnd;
}

int CMulPlay::GetFileInfo(_tagRecFileInfo* out) const
{
    if (m_players[0] == nullptr || out == nullptr) return 1;
    // The first channel that opened tells the rest.
    const CPlayer* first = m_players[0];
    for (int i = 0; i < m_count && !first->IsOpen(); ++i)
        first = m_players[i];
    first->GetFileInfo(out);
    out->durationMs = m_longestMs;
    out->beginPts = m_groupStart;
    out->endPts = m_groupEnd;
    return 0;
}

int CMulPlay::SetEndCallBack(void* user, EndCallBack cb)
{
    CAutoLock lock(&m_groupLock);
    m_endUser = user;
    m_endCallBack = cb;
    return 0;
}

int CMulPlay::SetBFrameCallBack(void* user, BFrameCallBack cb)
{
    CAutoLock lock(&m_callbackLock);
    m_bFrameUser = user;
    m_bFrameCallBack = cb;
    return 0;
}

CPlayer* CMulPlay::GetPlayer(int channel) const
{
    return channel >= 0 && channel < kMaxPlayChannels ? m_players[channel] : nullptr;
}

int CMulPlay::PlaySound(int channel)
{
    if (GetPlayer(channel) == nullptr) return 1;
    for (int i = 0; i < m_count; ++i)
        if (i != channel) m_players[i]->SoundOff();
    m_players[channel]->SoundOn();
    return 0;
}

int CMulPlay::StopSound()
{
    for (int i = 0; i < m_count; ++i) m_players[i]->SoundOff();
    return 0;
}

void CMulPlay::OnInfoFrame(int channel, const char* data, int length, int64_t pts)
{
    CAutoLock lock(&m_callbackLock);
    // Every channel reading one file reports its information frames: each
    // is handed on once. A recorder may write its GPS and G-sensor readings
    // as two frames of the same time, so a frame is new when one of the kinds
    // of block it carries is.
    _tagInfoFrame head{};
    if (data != nullptr && length >= static_cast<int>(sizeof head)) std::memcpy(&head, data, sizeof head);
    const auto later = [pts](int64_t than) { return static_cast<uint64_t>(pts) > static_cast<uint64_t>(than); };
    bool fresh = false;
    for (size_t kind = 0; kind < m_lastKindPts.size(); ++kind) {
        if ((head.flags & (1u << kind)) == 0 || !later(m_lastKindPts[kind])) continue;
        m_lastKindPts[kind] = pts;
        fresh = true;
    }
    if ((head.flags & ((1u << m_lastKindPts.size()) - 1)) == 0) fresh = later(m_lastInfoPts);
    if (!fresh) return;
    if (m_bFrameCallBack != nullptr) m_bFrameCallBack(channel, data, length, pts, m_bFrameUser);
    if (later(m_lastInfoPts)) m_lastInfoPts = pts;
}

void CMulPlay::MarkInfoReported(int64_t pts)
{
    m_lastInfoPts = pts;
    m_lastKindPts.fill(pts);
}

void CMulPlay::PostInitDraw(int channel)
{
    const HWND wnd = m_initDrawWnd.load();
    if (wnd != nullptr) PostMessageA(wnd, m_initDrawMsg.load(), static_cast<WPARAM>(channel), 0);
}

int CMulPlay::IsKeyFramesOnly(int channel) const
{
    if (m_direction.load() != kForward) return 1;
    return m_playMode.load() == 1 && channel != m_mainChannel.load() ? 1 : 0;
}

DWORD CMulPlay::ClockThreadProc(void* self)
{
    pthread_setname_np(pthread_self(), "group clock");
    return static_cast<CMulPlay*>(self)->RunClock();
}

DWORD CMulPlay::RunClock()
{
    const HANDLE stop = m_clockThread.GetStopEvent();
    DWORD last = m_startTick;
    while (WaitForSingleObject(stop, kTickMs) == WAIT_TIMEOUT) {
        CAutoLock lock(&m_groupLock);
        if (m_paused.load() != 0) {
            WaitForSingleObject(stop, kPausedWaitMs);
        } else if (CheckEnd() == 0) {
            AdvanceClock(&last);
            // Each channel sleeps until its next picture is due.
            for (int i = 0; i < m_count; ++i) m_players[i]->OnClock(m_clock.load(), m_direction.load());
            continue;
        }
        // Paused or standing at the end: the time spent here must not be
        // added once the clock moves again.
        last = Tick();
    }
    return 0;
}

void CMulPlay::AdvanceClock(DWORD* last)
{
    const DWORD now = Tick();
    const int64_t step = ScaledStepUs(now - *last, m_rateCode.load());
    const int64_t clock = m_clock.load();
    switch (m_direction.load()) {
    case kForward:
        m_clock = ShiftSaturated(std::max(clock, m_groupStart), step);
        break;
    case kBackward:
        m_clock = clock <= ShiftSaturated(m_groupStart, step) ? m_groupStart : ShiftSaturated(clock, -step);
        break;
    case kForwardKeys:
        m_clock = ShiftSaturated(clock, step);
        break;
    default:
        break;
    }
    *last = now;
}

int CMulPlay::CheckEnd()
{
    const uint64_t clock = static_cast<uint64_t>(m_clock.load());
    bool atEnd = clock + kEndSlackUs > static_cast<uint64_t>(m_groupEnd);
    for (int i = 0; atEnd && i < m_count; ++i) atEnd = m_players[i]->IsEnd() != 0;
    if (!atEnd) {
        m_endReported = 0;
        return 0;
    }
    if (m_endCallBack != nullptr && m_endReported == 0) {
        m_endCallBack(0, m_endUser);
        m_endReported = 1;
    }
    return m_endReported;
}
