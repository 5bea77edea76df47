#pragma once

// One channel of an export job: its file, opened through a plug-in, and the
// reader thread that takes the file's information frames of one time stamp
// into a queue every 10 ms and hands them to the job's dispatch together. Open, Start, StopReader, Close
// and ReadAll run on the client's thread; the reader thread works under the
// channel's lock, which ReadAll and the seek of Start take too.

#include "AVFileContract.h"
#include "FrameQueue.h"
#include "MutexLock.h"
#include "ThreadBase.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class CAVFile;
class CMulPlay;

class CPlayer
{
public:
    // Frames are taken out of the queue into a buffer of this size; a longer
    // information frame is refused.
    static constexpr int kFrameBufferBytes = 409600;

    CPlayer(CMulPlay* owner, int index);
    // Closes.
    virtual ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Closes what was open, then opens the file through the plug-in manager
    // and reads its information. 0, or the open's result.
    int Open(const char* plugin, const char* path, int channel);
    // Stops dispatching to the owner, stops the reader and closes the file.
    void Close();

    bool HasFile() const { return m_file != nullptr; }
    // Of the open file (client's thread).
    int64_t GetBeginPts() const { return m_info.beginPts; }
    int32_t GetDurationMs() const { return m_info.durationMs; }

    // Stops the reader, seeks to the channel's begin + startMs, sets the end
    // limit (endMs 0 or the file's duration: none; else begin + endMs +
    // 0.5 s) and starts the reader.
    void Start(int startMs, int endMs);
    // Stops the reader thread, waiting for it; a refill in progress ends at
    // its next read.
    void StopReader();
    // True when the channel has nothing more to deliver: its end, a read
    // error or its end limit. Read by the job's clock thread.
    bool IsDone() const { return m_done.load(); }

    // Reads the file from its beginning to its end on the calling thread and
    // dispatches every information frame of either record; ends early once
    // `cancel` is set.
    void ReadAll(const std::atomic<bool>& cancel);

private:
    static DWORD __stdcall ReaderProc(void* self);
    void RunReader(HANDLE stop);
    // Both with m_lock held.
    void Refill(HANDLE stop);
    void Dispatch();
    bool LimitReached() const { return m_endLimit && m_lastPts >= *m_endLimit; }

    const int m_index; // the channel's index in the job

    CThreadBase m_thread; // client's thread
    std::atomic<bool> m_done{false};

    CMutexLock m_lock;
    // Guarded by m_lock.
    CMulPlay* m_owner; // null once the job is closing
    std::unique_ptr<CAVFile> m_file;
    _tagRecFileInfo m_info{};
    CFrameQueue m_queue;
    std::unique_ptr<char[]> m_frameBuffer;
    // Read by a refill beyond its time stamp, for the next refill.
    struct HeldFrame
    {
        _tagQueueFrame head;
        std::vector<char> data;
    };
    std::vector<HeldFrame> m_held;
    std::optional<int64_t> m_endLimit;
    int64_t m_lastPts = 0; // of the last frame taken out of the queue
};
