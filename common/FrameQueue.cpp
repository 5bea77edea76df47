/*
 * Keeps media frames first in first out in two preallocated rings: a ring of headers with one slot
 * more than the frame capacity, and a byte block into which each frame's data is copied whole,
 * wrapping at its end. Every public method takes m_lock and then works through the private
 * helpers. CanPush checks room, WriteData copies the bytes and StoreHeader files the header, while
 * PopLocked takes the oldest header and lets ReadData copy or skip its bytes. A header is stored
 * only once its bytes are written, so the ring's bytes are exactly those of the queued frames, in
 * order. No push is accepted until Init or Resize succeeds.
 */
#include "FrameQueue.h"

#include "AutoLock.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

struct Blocks
{
    std::unique_ptr<char[]> data;
    std::unique_ptr<_tagQueueFrame[]> slots;
};

// A byte block and frames + 1 zeroed slots; empty pointers when the counts
// are out of range or memory is short.
Blocks AllocateBlocks(int frames, int bytes)
{
    Blocks blocks;
    // frames == INT_MAX is refused because the slot count frames + 1 would overflow int. A byte
    // count of zero is allowed, since new[] of zero elements still yields a pointer.
    if (frames < 0 || frames == INT_MAX || bytes < 0) return blocks;
    blocks.data.reset(new (std::nothrow) char[static_cast<size_t>(bytes)]);
    // The trailing () value-initializes the slots, so every header starts zeroed.
    blocks.slots.reset(new (std::nothrow) _tagQueueFrame[static_cast<size_t>(frames) + 1]());
    // Either allocation failing drops both, so callers need only test data.
    if (!blocks.data || !blocks.slots) blocks = Blocks{};
    return blocks;
}

INT64 PtsDifference(INT64 later, INT64 earlier)
{
    // Subtracting as unsigned avoids signed overflow, and the bits are read back as a signed
    // result: later 1000 and earlier 3000 give -2000.
    return static_cast<INT64>(static_cast<UINT64>(later) - static_cast<UINT64>(earlier));
}

} // namespace

int CFrameQueue::Init(int frames, int bytes)
{
    CAutoLock lock(&m_lock);
    // Emptied first, so a failed Init leaves m_slotCount at 0. CanPush then compares m_count with
    // -1 and refuses every frame.
    UnInitLocked();
    Blocks blocks = AllocateBlocks(frames, bytes);
    if (!blocks.data) return 0;
    m_data = std::move(blocks.data);
    m_slots = std::move(blocks.slots);
    m_slotCount = frames + 1;
    m_size = m_free = bytes;
    return 1;
}

int CFrameQueue::UnInit()
{
    CAutoLock lock(&m_lock);
    UnInitLocked();
    return 1;
}

void CFrameQueue::UnInitLocked()
{
    m_data.reset();
    m_slots.reset();
    m_size = m_readOffset = m_writeOffset = m_free = 0;
    m_newestPts = 0;
    m_slotCount = m_count = m_readSlot = m_writeSlot = 0;
}

int CFrameQueue::Reset()
{
    CAutoLock lock(&m_lock);
    m_readOffset = m_writeOffset = 0;
    m_free = m_size;
    m_newestPts = 0;
    m_count = m_readSlot = m_writeSlot = 0;
    return 1;
}

int CFrameQueue::WriteData(const char* data, int len)
{
    if (m_free < len) return 0;
    m_free -= len;
    const int tail = m_size - m_writeOffset;
    // Wraps when the data runs past the block's end. With m_size 100, m_writeOffset 90 and len 20,
    // 10 bytes go to 90..99 and 10 to the start, and m_writeOffset becomes 10. A write ending
    // exactly at the end takes the other branch and leaves m_writeOffset equal to m_size; the next
    // write then finds tail 0 and starts at offset 0 through this branch.
    if (tail < len) {
        std::memcpy(m_data.get() + m_writeOffset, data, static_cast<size_t>(tail));
        std::memcpy(m_data.get(), data + tail, static_cast<size_t>(len - tail));
        m_writeOffset = len - tail;
    } else {
        if (len > 0) std::memcpy(m_data.get() + m_writeOffset, data, static_cast<size_t>(len));
        m_writeOffset += len;
    }
    return 1;
}

int CFrameQueue::ReadData(char* dest, int len)
{
    if (m_size - m_free < len) return 0;
    m_free += len;
    const int tail = m_size - m_readOffset;
    // The read offset is always reduced modulo m_size. INT64 keeps the sum from overflowing, and
    // the zero test avoids dividing by zero. When the read wraps, next equals the count of bytes
    // lying at the block's start.
    const int next = m_size == 0 ? 0 : static_cast<int>((static_cast<INT64>(m_readOffset) + len) % m_size);
    // A null dest still frees the bytes and advances the offset, which is how frames are
    // discarded.
    if (dest != nullptr && len > 0) {
        if (tail < len) {
            std::memcpy(dest, m_data.get() + m_readOffset, static_cast<size_t>(tail));
            std::memcpy(dest + tail, m_data.get(), static_cast<size_t>(next));
        } else {
            std::memcpy(dest, m_data.get() + m_readOffset, static_cast<size_t>(len));
        }
    }
    m_readOffset = next;
    return 1;
}

bool CFrameQueue::CanPush(const _tagQueueFrame& head) const
{
    // The last slot is never filled, so even a full ring has m_readSlot apart from m_writeSlot,
    // which KeepType's end mark relies on. The byte test guarantees that WriteData's own check
    // passes, so its result goes untested.
    return m_count < m_slotCount - 1 && head.length >= 0 && head.length <= m_free;
}

void CFrameQueue::StoreHeader(const _tagQueueFrame& head)
{
    // m_newestPts follows push order, not the largest pts, so a push out of time order can leave
    // it below the oldest pts (see GetDuration).
    m_newestPts = head.pts;
    m_slots[m_writeSlot] = head;
    m_writeSlot = NextSlot(m_writeSlot);
    ++m_count;
}

int CFrameQueue::Push(const _tagQueueFrame* head, const char* data)
{
    CAutoLock lock(&m_lock);
    if (head == nullptr || !CanPush(*head) || (data == nullptr && head->length > 0)) return 0;
    WriteData(data, head->length);
    StoreHeader(*head);
    return 1;
}

int CFrameQueue::PushParts(const _tagQueueFrame* head, const char* part1, int len1, const char* part2, int len2)
{
    CAutoLock lock(&m_lock);
    if (head == nullptr || !CanPush(*head) || len1 < 0 || len2 < 0) return 0;
    // Summed in 64 bits so two large lengths cannot overflow into a false match.
    if (static_cast<INT64>(len1) + len2 != head->length) return 0;
    if ((part1 == nullptr && len1 > 0) || (part2 == nullptr && len2 > 0)) return 0;
    WriteData(part1, len1);
    // The second part follows the first directly, so the frame's bytes read back as one piece.
    WriteData(part2, len2);
    StoreHeader(*head);
    return 1;
}

int CFrameQueue::PopLocked(_tagQueueFrame* out, char* data)
{
    if (m_count == 0) return 0;
    const _tagQueueFrame& head = m_slots[m_readSlot];
    if (out != nullptr) *out = head;
    ReadData(data, head.length);
    m_readSlot = NextSlot(m_readSlot);
    --m_count;
    return 1;
}

int CFrameQueue::Pop(_tagQueueFrame* out, char* data)
{
    CAutoLock lock(&m_lock);
    return PopLocked(out, data);
}

int CFrameQueue::PopSized(_tagQueueFrame* out, char* data, int* capacity)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0) {
        *capacity = 0;
        return 0;
    }
    // Copied, so out receives the header even when the frame stays queued; the caller can grow its
    // buffer to the returned *capacity and call again.
    const _tagQueueFrame head = m_slots[m_readSlot];
    *out = head;
    if (*capacity < head.length) {
        *capacity = head.length;
        return 0;
    }
    return PopLocked(out, data);
}

int CFrameQueue::DropTo(int keep)
{
    CAutoLock lock(&m_lock);
    if (keep < 0) return 0;
    while (m_count > keep) PopLocked(nullptr, nullptr);
    return 1;
}

int CFrameQueue::SkipTo(INT64 pts)
{
    CAutoLock lock(&m_lock);
    // Compared as unsigned: a target of -1 becomes the largest value and empties the queue, while
    // a frame with a negative pts stops the skip at any non-negative target.
    while (m_count > 0 && static_cast<UINT64>(m_slots[m_readSlot].pts) <= static_cast<UINT64>(pts)) {
        PopLocked(nullptr, nullptr);
    }
    return 1;
}

int CFrameQueue::KeepType(int type, int keep)
{
    CAutoLock lock(&m_lock);
    if (keep < 0) return 0;
    // Kept frames are pushed again behind the end mark: their bytes and slot
    // were just freed, so they always fit.
    const int endMark = m_writeSlot;
    // Each frame queued at the start is visited once. Kept frames land from endMark on, and the
    // read slot reaches endMark just after the last original frame. An empty queue starts with the
    // two equal and does nothing.
    while (m_readSlot != endMark) {
        _tagQueueFrame head{};
        const _tagQueueFrame& oldest = m_slots[m_readSlot];
        if (oldest.type != type) {
            PopLocked(nullptr, nullptr);
            continue;
        }
        if (m_scratchSize < oldest.length) {
            // Grows to one and a half times the need so that rising lengths reallocate less often,
            // falling back to the exact length past INT_MAX. A failed allocation leaves size 0,
            // and the frame is then popped with its data discarded.
            const INT64 grown = static_cast<INT64>(oldest.length) * 3 / 2;
            const int size = grown > INT_MAX ? oldest.length : static_cast<int>(grown);
            m_scratch.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
            m_scratchSize = m_scratch ? size : 0;
        }
        const bool fits = m_scratchSize >= oldest.length;
        PopLocked(&head, fits ? m_scratch.get() : nullptr);
        if (fits) {
            WriteData(m_scratch.get(), head.length);
            // StoreHeader also sets m_newestPts, so afterwards it holds the pts of the last frame
            // kept; with none kept it keeps its earlier value.
            StoreHeader(head);
        }
    }
    while (m_count > keep) PopLocked(nullptr, nullptr);
    return 1;
}

int CFrameQueue::Resize(int frames, int bytes)
{
    CAutoLock lock(&m_lock);
    const int used = m_size - m_free;
    // Checked before anything is allocated or moved, so a refusal leaves the queue as it was.
    if (bytes < used || frames < m_count) return 0;
    Blocks blocks = AllocateBlocks(frames, bytes);
    if (!blocks.data) return 0;
    int offset = 0;
    int moved = 0;
    INT64 lastPts = 0;
    _tagQueueFrame head{};
    // Each frame is popped straight into the new block end to end, so the data starts at 0 without
    // a wrap, and the headers fill slots 0 to moved - 1.
    while (PopLocked(&head, blocks.data.get() + offset) != 0) {
        blocks.slots[moved++] = head;
        offset += head.length;
        lastPts = head.pts;
    }
    m_data = std::move(blocks.data);
    m_slots = std::move(blocks.slots);
    m_size = bytes;
    m_readOffset = 0;
    // A block filled exactly wraps the write offset to 0: 100 bytes queued in a 100-byte block
    // leave offset 0 and m_free 0.
    m_writeOffset = offset == bytes ? 0 : offset;
    m_free = bytes - offset;
    // An empty queue leaves lastPts, and so m_newestPts, at 0.
    m_newestPts = lastPts;
    m_slotCount = frames + 1;
    m_count = moved;
    m_readSlot = 0;
    m_writeSlot = moved;
    return 1;
}

const _tagQueueFrame& CFrameQueue::SlotAfterOldest(int steps) const
{
    int slot = m_readSlot;
    // steps must stay below m_count for the slot to hold a queued frame.
    for (int i = 0; i < steps; ++i) slot = NextSlot(slot);
    return m_slots[slot];
}

int CFrameQueue::PeekPts(INT64* pts)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0) return 0;
    *pts = m_slots[m_readSlot].pts;
    return 1;
}

int CFrameQueue::PeekType(int* type)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0) return 0;
    *type = m_slots[m_readSlot].type;
    return 1;
}

int CFrameQueue::PeekFrame(int* type, INT64* pts)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0) return 0;
    *type = m_slots[m_readSlot].type;
    *pts = m_slots[m_readSlot].pts;
    return 1;
}

int CFrameQueue::PeekInterval(int* ms)
{
    CAutoLock lock(&m_lock);
    if (m_count < 2) return 0;
    *ms = static_cast<int>(PtsDifference(SlotAfterOldest(1).pts, m_slots[m_readSlot].pts) / 1000);
    return 1;
}

int CFrameQueue::FindType(INT64* pts, const int* types, int n)
{
    CAutoLock lock(&m_lock);
    if (n <= 0 || types == nullptr) return 0;
    for (int i = 0; i < m_count; ++i) {
        const _tagQueueFrame& frame = SlotAfterOldest(i);
        for (int t = 0; t < n; ++t) {
            if (frame.type != types[t]) continue;
            *pts = frame.pts;
            return 1;
        }
    }
    return 0;
}

int CFrameQueue::FindLastType(INT64* pts, int type, INT64 notAfter)
{
    CAutoLock lock(&m_lock);
    int found = 0;
    // Every frame is scanned and each match overwrites *pts, so the newest qualifying frame wins;
    // notAfter is compared unsigned, as in SkipTo.
    for (int i = 0, slot = m_readSlot; i < m_count; ++i, slot = NextSlot(slot)) {
        const _tagQueueFrame& frame = m_slots[slot];
        if (frame.type != type || static_cast<UINT64>(frame.pts) > static_cast<UINT64>(notAfter)) continue;
        *pts = frame.pts;
        found = 1;
    }
    return found;
}

int CFrameQueue::GetDuration(int* ms)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0) return 0;
    const INT64 oldest = m_slots[m_readSlot].pts;
    // Newest 5,000,000 and oldest 3,000,000 give 2000 ms; -1 marks a newest pts below the oldest
    // as unsigned numbers.
    if (static_cast<UINT64>(m_newestPts) < static_cast<UINT64>(oldest)) {
        *ms = -1;
    } else {
        *ms = static_cast<int>((static_cast<UINT64>(m_newestPts) - static_cast<UINT64>(oldest)) / 1000);
    }
    return 1;
}

INT64 CFrameQueue::GetQueuedTime()
{
    CAutoLock lock(&m_lock);
    if (m_count == 0) return 0;
    return static_cast<INT64>((static_cast<UINT64>(m_newestPts) - static_cast<UINT64>(m_slots[m_readSlot].pts)) /
                              1000);
}

int CFrameQueue::GetCount()
{
    CAutoLock lock(&m_lock);
    return m_count;
}

bool CFrameQueue::IsFull()
{
    CAutoLock lock(&m_lock);
    // An unusable queue has m_slotCount 0, which m_count + 1 never equals.
    return m_count + 1 == m_slotCount;
}

int CFrameQueue::GetSlotCount()
{
    CAutoLock lock(&m_lock);
    return m_slotCount;
}

int CFrameQueue::GetFreeSize()
{
    CAutoLock lock(&m_lock);
    return m_free;
}

int CFrameQueue::GetUsedSize()
{
    CAutoLock lock(&m_lock);
    return m_size - m_free;
}
