#pragma once

// One storage unit opened for reading frames: its head, tail and index (the
// key frames, segments and events of a closed or checkpointed unit, with the
// frames after a checkpoint scanned in), and the cursor of one stream over
// its frame area: the position of the next frame head, the window of
// seconds the stream's recording covers, and the key-frame cursors of the
// key-frame steps. One user at a time.
//
// Frames are passed over when they are not the stream's: in mode 0 every
// frame of another channel, in mode 1 every frame of a channel in the lock
// mask.
//
// An intact unit is read as its frames lie. Where a stream first meets
// damage (a head that is not a frame head, a damaged length, frames out of
// their place in time, a head torn by a copy begun inside it, or the frames
// the index names ending before the recording does), the unit's frames are read from then on in the order of
// a plan (FramePlan.h) that places every whole frame at its own time; its
// seeks and key-frame steps use the key frames the plan reads.

#include "FramePlan.h"
#include "ReadProblemReport.h"
#include "UnitIndex.h"
#include "UnitRing.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// What a frame read gives; the values are the exported frame functions'.
enum class ReadResult : int
{
    Frame = 0,   // a frame was delivered
    End = 1,     // the recording (or the unit, or the key frames) ends here
    NoFrame = 2, // no valid frame head where one was expected
    Error = -1,  // a read failed, the position is outside the window's start, or no buffer
};

// The seconds [s, e] a stream's recording covers, and the position of its
// first frame.
struct ReadWindow
{
    uint32_t s = 0;
    uint32_t e = UINT32_MAX;
    uint64_t spos = 0;
    uint64_t epos = 0; // where its frames end, where the index tells (0: not told)
};

// The cursor of a plan after its last frame.
inline constexpr uint64_t kPlanEnd = UINT64_MAX;

class CReadBlock
{
public:
    CReadBlock(const CUnitRing& ring, uint32_t unit);

    // Reads the head and the tail (with its extension record in layout 1)
    // and, with `withIndex`, the index of a closed or checkpointed unit (the
    // unit opens without one when its index cannot be loaded). False when
    // the head or tail cannot be read.
    bool Open(bool withIndex);

    uint32_t Unit() const { return m_unit; }
    const BlockHead& Head() const { return m_head; }
    const UnitIndex& Index() const { return m_index; }
    // The second of the first frame in the frame area; none without one.
    std::optional<uint32_t> FirstFrameSecond() const;

    // Starts the cursor of a stream of `mode` (0 one channel, 1 all) over
    // `channel` (mode 0): at the frame area's start, the window the whole
    // unit.
    void SetCursor(int mode, int channel);

    // The next frame of the stream at the cursor: frames that are not the
    // stream's are passed over; a frame is taken when its second t has
    // t + 5 >= s and t <= e, and outside that window a video frame ends the
    // recording (End, the cursor stays) while any other frame is taken.
    // With `stopAtKeyFrame` a key frame also ends it (the cursor stays). The
    // payload goes into *data (grown with realloc); without `data` it is
    // passed over. A head at the cursor that is not a frame head (or no room
    // for one before the frame area's end) is damage when a frame further
    // on is known (ResumeAfter): reading resumes there and the skipped
    // bytes are reported once (ReadProblemReport.h); else NoFrame (where
    // the drive ends inside the unit, the cut is reported). So is a frame
    // whose length runs over the frame heads behind it, and so are frames
    // out of their place in time (OutOfPlaceRun). Damage met, or a copy of
    // earlier frames (RepeatsEarlier) whose times come back like a clock
    // set back, makes the
    // stream read by the unit's plan, which reports the bytes it passes over
    // where they lay among the frames it reads; a recording that the
    // index says goes on where its frames end is reported cut short, with
    // the ms of pictures that remain of those it held (from its first
    // picture read after its start). A
    // frame taken makes the next key-frame step start afresh.
    ReadResult ReadNext(uint32_t lockMask, FrameHead& frame, uint8_t** data, bool stopAtKeyFrame);

    // Positions the cursor, walking from the window's first frame: video
    // frames outside the window fail the walk; once the payloads of the
    // stream's frames met exceed `payloadBytes` (at once for 0), the first
    // key frame (`keyOnly`) or the first frame is the position. Damage is
    // passed as in ReadNext. On failure the cursor is unchanged.
    bool SeekPos(const ReadWindow& window, uint64_t payloadBytes, bool keyOnly, uint32_t lockMask);

    // Positions the cursor at the key frame of `keyChannel` for `timeUs`
    // within the window (KeyFrameFor). False (cursor unchanged) when none
    // qualifies.
    bool SeekTime(const ReadWindow& window, uint32_t keyChannel, int64_t timeUs);
    // Where the key frame of `keyChannel` for `timeUs` lies: among those
    // within the window's seconds, the first at or after the second of
    // `timeUs`, else the last before it; none when none qualifies.
    std::optional<uint64_t> KeyFrameFor(const ReadWindow& window, uint32_t keyChannel, int64_t timeUs) const;

    // A key-frame step. The first step after a sequential read or a seek
    // reads the frame at the cursor and aims every channel's key cursor at
    // its first key frame after that frame; a step then delivers the key
    // frame its cursor names (mode 1: of the stream's channels, the earliest
    // forward or the latest backward, ties to the lowest channel) and moves
    // that cursor one on or one back. End when no key frame of the
    // recording is left (the unit's key frames before the window's first
    // frame are other recordings'; also when no frame stands at the cursor).
    ReadResult Step(bool forward, uint32_t lockMask, FrameHead& frame, uint8_t** data);

    // The next frame of the unit whatever its time and channel (frames of
    // locked channels are passed over); damage is passed as in ReadNext;
    // End where the unit's frames run out.
    ReadResult ReadUnitFrame(uint32_t lockMask, FrameHead& frame, uint8_t** data);

private:
    enum class HeadRead
    {
        Valid,
        Invalid,    // no sync word, a channel above 31, or a length past the frame area
        Unreadable, // the read failed
    };
    struct Cursor
    {
        int mode = 0;
        int channel = -1;
        uint64_t position = 0; // of the next frame head, from the frame area's start
        ReadWindow window;
        bool keysSynced = false; // the key cursors are set
        std::array<int64_t, kUnitChannels> keyCursor{};
        CFrameOrder order; // of the video frames passed in their place; afresh after a move
        // Where reading stands, for a plan to go on from: the frame read
        // or passed last since the cursor was placed, the time of the seek
        // that placed it, the latest picture read.
        std::optional<uint64_t> lastRead;
        std::optional<int64_t> seekTime;
        uint32_t seekChannel = 0;
        std::optional<int64_t> lastPicture;
        uint64_t readEnd = 0;  // where the frame read last ends
        uint32_t lockMask = 0; // of the reads
        bool atStart = false; // placed at the recording's start: its next picture is the first
    };

    enum class HeadAt
    {
        Frame,      // a frame head at the cursor
        None,       // the unit's frames have run out
        Unreadable, // a read failed
    };

    HeadRead ReadHeadAt(uint64_t position, FrameHead& frame) const;
    // Where the frame after the one at `position` lies: behind it, or, by
    // the plan, its successor there (kPlanEnd after the last).
    uint64_t After(uint64_t position, const FrameHead& frame) const;
    // The place in the plan of the frame at `position` (the plan's size for
    // kPlanEnd or a frame it does not read).
    size_t PlanIndex(uint64_t position) const;
    // Where a read of the window starts in the plan: at the window's first
    // frame, or at the first picture of its seconds where that frame is not
    // read.
    size_t PlanStart(const ReadWindow& window) const;
    // The key frames seeks and steps use: the index's, or the plan's.
    const std::array<std::vector<KeyFrameItem>, kUnitChannels>& Keys() const;
    // Whether the frame at `position` lies at or after the window's first.
    bool AtOrAfterStart(uint64_t position) const;
    // Builds the plan (once) and places the cursor in it where reading
    // stands; false when no plan can be made (reading goes on as the
    // frames lie).
    bool EnterPlan();
    // Whether the index names pictures of the stream's recording beyond the
    // latest one read: a key frame after it, or a segment that lasts into
    // a later second. What its end is, then.
    std::optional<int64_t> RecordedEnd() const;
    bool MoreRecorded() const;
    // Reports the recording cut short after the latest picture read.
    void ReportEndLost();
    // Whether a picture of the stream's recording (its channels, its window)
    // lies at or after the plan's frame `index`.
    bool PicturesFrom(size_t index) const;
    // Reports the bytes the plan passes over before its frame `index`: where
    // no picture of the recording follows and the index says it goes on,
    // as the recording cut short.
    void ReportPlanSkips(size_t index);
    // The next frame head from the cursor, passing damage (ReadNext says
    // how) and reporting what it passed.
    HeadAt NextHead(FrameHead& frame);
    bool ReadPayload(uint64_t position, uint32_t length, uint8_t** data) const;
    bool Takes(uint32_t channel, uint32_t lockMask) const;
    // Where reading goes on after damage at `position`: the end of the
    // damaged span the walk after a checkpoint found there, else the first
    // frame head found after it, up to the first indexed key frame (of any
    // channel) after it; none when neither is there.
    std::optional<uint64_t> ResumeAfter(uint64_t position) const;
    // Whether the picture `frame` at `position` repeats one before it (its
    // channel, kind, time, size and bytes): a copy. Looked for in the group
    // of the latest indexed key frame of its channel at or before its time.
    bool RepeatsEarlier(uint64_t position, const FrameHead& frame) const;
    // Whether the head of `frame` at `position` was torn by a copy begun
    // inside it: the frame after it lies more than a break from it in time
    // and is a copy of a frame elsewhere, and the frame before that other
    // copy is `frame`'s channel, kind, size and payload at another time,
    // within a break of it. (The head keeps the first bytes of the frame
    // written over, its time, over the rest of the copied frame's head.)
    bool TornHead(uint64_t position, const FrameHead& frame) const;
    // Where the frames go on when the frame at `position` claims a length
    // that runs over the frame heads behind it (FrameHeadInside).
    std::optional<uint64_t> DamagedLength(uint64_t position, const FrameHead& frame) const;
    // Reports the bytes from `position` to `resume` as passed over.
    void ReportSkipped(uint64_t position, uint64_t resume, const ReadReason& reason = {});
    // The milliseconds from the first to the last video frame the walk over
    // a unit without index met.
    int64_t RemainingMs() const;
    bool SyncKeyCursors(uint32_t lockMask, ReadResult& failure);
    // Places the cursor at the frame at `position` of the window, afresh.
    void Place(ReadWindow window, uint64_t position);

    const CUnitRing& m_ring;
    uint32_t m_unit;
    CRawReader m_frames; // the unit's frame area
    uint64_t m_areaEnd;  // of the frame area the drive holds
    bool m_cut;          // the drive ends inside the unit
    BlockHead m_head;
    BlockTail m_tail;
    UnitIndex m_index;
    Cursor m_cursor;
    CDamageReport m_damage;
    std::unique_ptr<CFramePlan> m_plan; // once the stream met damage
    bool m_planFailed = false;          // no plan could be made
    // PlanStart's answer for the window's start second and position.
    mutable std::optional<std::pair<std::pair<uint32_t, uint64_t>, size_t>> m_planStart;
    // The time of the recording's first picture, once read from its start.
    std::optional<int64_t> m_firstPicture;
};
