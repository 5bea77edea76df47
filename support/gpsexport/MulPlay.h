#pragma once

// One export job: up to 10 channel files of a recording group, each read by
// its own reader (CPlayer), one dispatch point that lets each time stamp
// through once and routes the frame to the output file or the frame
// callback, and a clock thread that paces the end notice at 100 times real
// time. The client's thread opens, chooses the output, sets the callbacks,
// starts, pauses, stops and closes.
//
// Lock order: a channel's lock, then the callback lock (the dispatch); the
// job lock alone (open, pause, clock step, end test, end callback).

#include "ExportFile.h"
#include "GpsDataExport.h"
#include "MutexLock.h"
#include "ThreadBase.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class CPlayer;

class CMulPlay
{
public:
    CMulPlay();
    // Stops the threads, closes the channels and finishes the output file
    // (Close).
    virtual ~CMulPlay();
    CMulPlay(const CMulPlay&) = delete;
    CMulPlay& operator=(const CMulPlay&) = delete;

    // Opens min(count, 10) channels. 0; else 1 for a count below 1 or a path
    // without its terminator, or the first failing channel's open result,
    // with every channel closed again.
    int Open(const char* plugin, const char (*paths)[MAX_PATH], const int* channels, int count);
    // The output choice (CExportFile::Choose); before Start or ReadInfoFrame.
    int ExportFile(int type, const char* basePath);
    // See GpsDataExport_GetFilePath.
    int GetFilePath(char* out, int size) const;
    void SetBFrameCallBack(void* user, BFrameCallBack cb);
    void SetEndCallBack(void* user, EndCallBack cb);
    // Starts every channel (see CPlayer::Start) and the clock; the clock
    // begins at the group's begin unless frames were dispatched before.
    int Start(int startMs, int endMs);
    // Stops the readers and the clock, and ends a ReadInfoFrame running on
    // another thread.
    int Stop();
    int Pause(int pause);
    // Reads every channel through on the calling thread, dispatching.
    int ReadInfoFrame();
    // Stops the threads, closes the channels and finishes the output file:
    // 0, or 1 when the file could not be written whole (it is removed).
    int Close();

    // From a channel, with its lock held: routes the frame unless it is
    // malformed, its pts is earlier than the last dispatched, or equal to it
    // and the last came from another channel.
    void DispatchInfoFrame(int channel, const uint8_t* data, int length, int64_t pts);
    // The dispatch's lock: a channel holds it across the frames of one time
    // stamp so that no other channel's frame comes between them.
    CMutexLock* GetDispatchLock() { return &m_callbackLock; }

private:
    static DWORD __stdcall ClockProc(void* self);
    void RunClock(HANDLE stop);
    // With m_jobLock held: non-zero once the end was told and still holds.
    int EndTest();
    void CloseChannels();

    // Set by Open on the client's thread, then read by every thread.
    std::array<std::unique_ptr<CPlayer>, kGpsExportMaxChannels> m_players;
    int m_count = 0;
    int64_t m_beginPts = 0;
    int64_t m_endPts = 0;
    int m_lengthMs = 0;

    CMutexLock m_jobLock;
    // Guarded by m_jobLock.
    int m_pause = 0;
    int64_t m_clock = 0;
    int m_endNotified = 0;
    EndCallBack m_endCallBack = nullptr;
    void* m_endUser = nullptr;

    CMutexLock m_callbackLock;
    // Guarded by m_callbackLock (the output is chosen while no reader runs).
    std::optional<int64_t> m_lastPts; // empty while nothing was dispatched
    int m_lastChannel = 0;            // that dispatched m_lastPts
    BFrameCallBack m_frameCallBack = nullptr;
    void* m_frameUser = nullptr;
    CExportFile m_output;

    CThreadBase m_clockThread; // client's thread
    std::atomic<bool> m_cancel{false};
};
