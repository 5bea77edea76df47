#pragma once

// A first-in first-out queue of media frames with a fixed capacity in frames
// and in bytes: a ring of frame headers and one data block used as a byte
// ring, both made by Init or Resize, so nothing is allocated while frames
// pass. Every public operation takes the queue's own lock for its whole run,
// so one producer and any number of consumers need no lock of their own.
// Results are 1 for done and 0 for refused or empty unless stated; pts are
// compared and subtracted as unsigned 64-bit numbers unless stated.

#include "MutexLock.h"
#include "WinTypes.h"

#include <memory>

// The header of one frame, passed in and out of the queue.
struct _tagQueueFrame
{
    int type;   // opaque to the queue except for the type searches
    int length; // bytes of frame data
    INT64 pts;  // time stamp in microseconds
};
static_assert(sizeof(_tagQueueFrame) == 16);

class CFrameQueue
{
public:
    CFrameQueue() = default;
    ~CFrameQueue() = default;
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    // Frees what was held, then makes room for `frames` frames and `bytes`
    // bytes. 0 when either count is negative or an allocation fails: the queue
    // is then unusable (it refuses every push) until the next Init or Resize.
    int Init(int frames, int bytes);
    // Frees everything; the queue is unusable until the next Init or Resize.
    int UnInit();
    // Empties the queue without freeing.
    int Reset();

    // 0 when the frame capacity is reached, the length is negative or above
    // the free bytes, or data is null with a positive length; nothing is then
    // stored. A frame is stored whenever the free bytes cover it, wrapping at
    // the end of the block.
    int Push(const _tagQueueFrame* head, const char* data);
    // As Push with the data given in two parts; refused unless both lengths
    // are non-negative and add up to the header's length.
    int PushParts(const _tagQueueFrame* head, const char* part1, int len1, const char* part2, int len2);

    // Takes the oldest frame: its header into `out` (may be null) and its data
    // into `data`, which must hold the header's length; a null `data` discards
    // the data. 0 when empty (outputs untouched).
    int Pop(_tagQueueFrame* out, char* data);
    // Empty: *capacity = 0, result 0. Otherwise `out` receives the oldest
    // header; when *capacity (bytes of `data`) holds its length the frame is
    // popped into `data` (1), else *capacity = its length and it stays (0).
    int PopSized(_tagQueueFrame* out, char* data, int* capacity);

    // Discards the oldest frames while more than `keep` are queued; a negative
    // keep is refused (0).
    int DropTo(int keep);
    // Discards the oldest frames while their pts is not later than `pts`; the
    // first frame later than the target stays.
    int SkipTo(INT64 pts);
    // Keeps only the frames of `type`, in their order, then at most the
    // `keep` newest of them. A negative keep is refused (0). A frame whose
    // data cannot be set aside for want of memory is discarded.
    int KeepType(int type, int keep);
    // New blocks of `frames` frames and `bytes` bytes, keeping the queued
    // frames in order (the first at offset 0). 0 and the queue unchanged when
    // the bytes or frames in use do not fit or an allocation fails.
    int Resize(int frames, int bytes);

    // The oldest frame's pts, type or both; 0 when empty (outputs untouched).
    int PeekPts(INT64* pts);
    int PeekType(int* type);
    int PeekFrame(int* type, INT64* pts);
    // (pts of the second oldest - pts of the oldest) / 1000, divided signed
    // and cut to int; 0 when fewer than two frames are queued.
    int PeekInterval(int* ms);
    // The pts of the oldest frame whose type is one of the n types; 0 when
    // none matches or n <= 0.
    int FindType(INT64* pts, const int* types, int n);
    // The pts of the newest frame of `type` whose pts is not later than
    // `notAfter`; 0 when none is queued.
    int FindLastType(INT64* pts, int type, INT64 notAfter);
    // 0 when empty; else 1 with *ms = (newest pushed pts - oldest pts) / 1000,
    // or -1 when the newest pushed pts is below the oldest.
    int GetDuration(int* ms);
    // (newest pushed pts - oldest pts) / 1000; 0 when empty.
    INT64 GetQueuedTime();

    int GetCount();
    // True when the frame capacity is reached; false on an unusable queue.
    bool IsFull();
    // The frame capacity plus one; 0 on an unusable queue.
    int GetSlotCount();
    int GetFreeSize();
    int GetUsedSize();

private:
    // All below are called with m_lock held.
    int WriteData(const char* data, int len);
    int ReadData(char* dest, int len);
    bool CanPush(const _tagQueueFrame& head) const;
    void StoreHeader(const _tagQueueFrame& head);
    int PopLocked(_tagQueueFrame* out, char* data);
    const _tagQueueFrame& SlotAfterOldest(int steps) const;
    int NextSlot(int slot) const { return slot + 1 == m_slotCount ? 0 : slot + 1; }
    void UnInitLocked();

    CMutexLock m_lock;
    // Guarded by m_lock.
    std::unique_ptr<char[]> m_data; // the byte ring
    int m_size = 0;
    int m_readOffset = 0;
    int m_writeOffset = 0;
    int m_free = 0;
    INT64 m_newestPts = 0; // pts of the frame pushed last
    int m_slotCount = 0;   // frame capacity + 1; the spare slot keeps read and write apart
    std::unique_ptr<_tagQueueFrame[]> m_slots;
    int m_count = 0;
    int m_readSlot = 0;  // the oldest frame
    int m_writeSlot = 0; // the slot the next push fills
    std::unique_ptr<char[]> m_scratch; // KeepType's holding buffer
    int m_scratchSize = 0;
};
