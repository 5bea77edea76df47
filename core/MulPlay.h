#pragma once

// A playback group: up to 20 channel players (CPlayer) of one recording
// group played side by side on one clock. The group owns its players, runs
// the group clock on its own thread ("group clock", a 10 ms tick), applies
// speed, direction, pause and frame steps to it, tells the client once when
// every channel has played to its end, and is the one door through which
// the channels hand information frames to the client.
//
// Times: pts and the clock are signed 64-bit microseconds on the
// recordings' clock; durations and play times are milliseconds.
//
// Threads and locks. Play, Stop, Close, PlayFirstFrame, PlayOneFrame,
// ReadInfoFrame and the setters run on the client's controlling thread. The
// group lock serialises each clock pass with OpenFile, Pause, SetPlayRate
// and SetPlayTime; it may be held while a player lock is taken, never the
// other way round. The callback lock guards the frame-information callback
// and the last reported pts; it is taken last and no lock is taken while it
// is held. The end callback runs on the clock thread under the group lock,
// the frame-information callback under a player lock and the callback lock:
// neither may call back into the group.

#include "AVFileContract.h"
#include "MutexLock.h"
#include "PlayCallBacks.h"
#include "ThreadBase.h"
#include "WinWindow.h"

#include <array>
#include <atomic>
#include <cstdint>

class CAVFileMgr;
class CPlayer;

inline constexpr int kMaxPlayChannels = 20;

class CMulPlay
{
public:
    // Clock directions.
    static constexpr int kForward = 0;
    static constexpr int kBackward = 1;    // by key frames, stopping at the start
    static constexpr int kForwardKeys = 2; // by key frames

    // Channels are opened through `manager` (the process's manager when
    // null), which must outlive the group. `tick` replaces GetTickCount for
    // the clock and the channels' pacing (tests drive the clock with it).
    explicit CMulPlay(CAVFileMgr* manager = nullptr, TickSource tick = nullptr);
    // Closes the group.
    virtual ~CMulPlay();
    CMulPlay(const CMulPlay&) = delete;
    CMulPlay& operator=(const CMulPlay&) = delete;

    // Opens channel i from files[i] (a NUL-terminated path within its 260
    // bytes), subChannel[i] (0 when null) and wnd[i] (none when null).
    // 0, or 1 for a count outside 1..20, no files or a path that does not
    // fit. A channel whose file does not open is left out (its player stays
    // without a file, at its end) and reported with the reason through the
    // read-problem report, where its reader did not report it: the group
    // opens with the others. The first failing channel's open code when no
    // channel opens, or 2 as soon as one is locked by a password, with every
    // channel opened before it closed again.
    int OpenFile(const char* plugin, const char (*files)[MAX_PATH], const int* subChannel, const HWND* wnd, int count,
                 const char* passwords, int passwordCount, int checkPassword);
    // Stops everything and deletes every player; 0.
    int Close();
    // Starts every channel (each rewinds to its first frame) and the clock;
    // the clock starts at the group start unless a time stamp was reported
    // or a position set since opening. 0.
    int Play();
    // Stops every channel thread, then the clock thread; 0. Play starts again.
    int Stop();
    // Non-zero holds the clock (the channels show only what is already due)
    // and pauses the sound; either way frame-step mode ends. 0.
    int Pause(int pause);
    int IsPaused() const { return m_paused.load(); }
    // Rate codes: 0 normal; 11..19 n/10 times; other positive n 2^(n mod 32)
    // times; negative n 1/(1-n). 0.
    int SetPlayRate(int rateCode);
    // kForward, kBackward or kForwardKeys; another value stops the clock. 0.
    int SetFrameMode(int direction);
    // Mode 1: only the main channel plays every picture, the others key
    // frames. The main channel's reads carry the main-channel request in
    // every mode. 0.
    int SetPlayMode(int mainChannel, int mode);
    // Milliseconds from the group start to the clock, within the group's
    // length; 0.
    int GetPlayTime(int* ms) const;
    // Seeks every channel to the group start + ms (held to the group's
    // start and end) and puts the clock there; 0.
    int SetPlayTime(int ms);
    // Every channel rewinds and shows its first picture; 0.
    int PlayFirstFrame();
    // Stops the clock and steps every channel by one picture: keyStep
    // non-zero one key frame back, else keyFrames non-zero to the next key
    // frame, else to the next frame. A channel steps on until its picture
    // lies past the clock in the step's direction; the clock goes to the
    // earliest of those pictures (it stays where no channel can step).
    // Always 1.
    int PlayOneFrame(int keyStep, int keyFrames);
    // Every channel reads on to its end, handing its information frames to
    // the client on this thread; 0.
    int ReadInfoFrame();
    void SetQuickSeekMode(int on) { m_quickSeek = on; }
    // The window and message posted (channel, 0) when a channel learns or
    // changes its picture size; no message while wnd is null.
    void SetMsgInitDraw(HWND wnd, UINT msg);
    // Channel 0's file information with the group's length, start and end; 1
    // when no channel is open.
    int GetFileInfo(_tagRecFileInfo* out) const;
    int SetEndCallBack(void* user, EndCallBack cb);
    int SetBFrameCallBack(void* user, BFrameCallBack cb);

    // The player of a slot, or null for an index outside 0..19 or an empty
    // slot. The group owns it; it lives until Close.
    CPlayer* GetPlayer(int channel) const;
    int GetCount() const { return m_count; }
    // Sound on for that channel and off for every other; 1 for an empty slot.
    int PlaySound(int channel);
    int StopSound();

    // Called by the channels, from their threads or the caller's.
    void OnInfoFrame(int channel, const char* data, int length, int64_t pts);
    void PostInitDraw(int channel);
    int IsKeyFramesOnly(int channel) const;
    int IsMainChannel(int channel) const { return channel == m_mainChannel.load() ? 1 : 0; }
    int64_t GetClock() const { return m_clock.load(); }
    // Non-zero while the channel threads stand still (a frame step, or a
    // seek of the group under way).
    int IsHeld() const { return m_frameStep.load() != 0 || m_seeking.load() != 0 ? 1 : 0; }
    int GetRateCode() const { return m_rateCode.load(); }
    int GetDirection() const { return m_direction.load(); }
    DWORD Tick() const { return m_tick(); }

    int64_t GetGroupStart() const { return m_groupStart; }
    int64_t GetGroupEnd() const { return m_groupEnd; }

    // Process-wide: the number of groups playing now (started, not stopped,
    // paused or frame stepping). Work that may wait, such as conversion,
    // yields the CPU to playback only while there is one.
    static int PlayingGroups() { return s_playingGroups.load(); }

    // Moves the clock by the ticks gone by since *last (renewed), scaled by
    // the rate, in the clock's direction. With the group lock held.
    void AdvanceClock(DWORD* last);
    // 1 while the group is at its end (every channel read and shown to its
    // end, the clock within 30 s of the group's end); the end callback is
    // called once on the way in. With the group lock held.
    int CheckEnd();

private:
    // Information frames up to pts count as reported (m_callbackLock held).
    void MarkInfoReported(int64_t pts);
    static DWORD __stdcall ClockThreadProc(void* self);
    // ms held to 0 .. the group's length.
    int InGroupMs(int64_t ms) const;
    DWORD RunClock();
    void ClosePlayers();
    // Pauses or unpauses the clock and counts the group in or out of
    // PlayingGroups (playing: the clock runs and is not paused).
    void SetPaused(int pause);
    // Makes every channel look at the clock and flags again.
    void WakeChannels();

    CAVFileMgr* const m_manager; // set once
    const TickSource m_tick;     // set once

    // Written by OpenFile and Close (controlling thread, group lock) only.
    CPlayer* m_players[kMaxPlayChannels] = {};
    int m_count = 0;
    int64_t m_groupStart = 0;
    int64_t m_groupEnd = 0;
    int m_longestMs = 0;

    CMutexLock m_groupLock;
    // Read by the channel threads without a lock.
    std::atomic<int> m_paused = 0;
    std::atomic<int> m_frameStep = 0;
    std::atomic<int> m_seeking = 0; // set by SetPlayTime (group lock) while it seeks
    std::atomic<int64_t> m_clock = 0;
    std::atomic<int> m_rateCode = 0;
    std::atomic<int> m_playMode = 0;
    std::atomic<int> m_mainChannel = 0;
    std::atomic<int> m_direction = kForward;
    std::atomic<HWND> m_initDrawWnd = nullptr;
    std::atomic<UINT> m_initDrawMsg = 0;
    int m_quickSeek = 0; // kept; nothing depends on it
    // Guarded by m_groupLock.
    int m_endReported = 0;
    EndCallBack m_endCallBack = nullptr;
    void* m_endUser = nullptr;

    CMutexLock m_callbackLock;
    // Guarded by m_callbackLock.
    int64_t m_lastInfoPts = 0; // also marks that a position was set
    std::array<int64_t, 3> m_lastKindPts{}; // the last reported GPS, G-sensor and status blocks
    BFrameCallBack m_bFrameCallBack = nullptr;
    void* m_bFrameUser = nullptr;

    CThreadBase m_clockThread;
    DWORD m_startTick = 0; // set by Play before the clock thread starts
    std::atomic<bool> m_counted = false; // counted in s_playingGroups

    static inline std::atomic<int> s_playingGroups = 0;
};
