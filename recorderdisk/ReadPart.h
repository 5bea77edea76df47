#pragma once

// One media partition opened for reading frames: its header, the unit ring
// and the streams' logic: where a record's frames lie in its unit, reading
// on into the next unit, seeks and key-frame steps, unit streams. One user
// at a time.

#include "MediaPartHead.h"
#include "ReadBlock.h"
#include "SectorCache.h"
#include "UnitRing.h"
#include "VostrelRead.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CReadDisk;

// One stream: a recording of a record, or one whole unit.
struct ReadStream_t
{
    CReadDisk* owner = nullptr;
    bool unitStream = false;
    int mode = 1;                      // 0 the record's channel, 1 all channels
    RecordItem_t record{};             // zero for a unit stream
    int channel = -1;                  // the record's channel in mode 0, else -1
    bool continued = false;            // reading the unit after the record's own
    std::unique_ptr<CReadBlock> block; // the unit being read
};

class CReadPart
{
public:
    // Opens the drive and reads the header; false when the drive cannot be
    // read or the header is refused (the object is then closed).
    bool Open(const PartOpenParam& param);
    void Close();
    bool IsOpen() const { return m_ring != nullptr; }
    const MediaPartHead& Head() const { return m_head; }
    // True when the text is the disk's password (exact comparison).
    bool CheckPassword(const char* password) const;

    // The channel information of the record from its unit's head; sets the
    // record's channel. False when the unit cannot be read or lacks the
    // channel.
    bool GetInfo(RecordItem_t& record, ChnInfo_t& info) const;

    // A stream of the record positioned at its start; null when the record
    // names no unit or channel of the partition, its kind is unknown or its
    // frames cannot be found.
    std::unique_ptr<ReadStream_t> StartStream(int mode, const RecordItem_t& record, uint32_t lockMask) const;
    std::unique_ptr<ReadStream_t> StartUnitStream(uint32_t unit) const;

    // The next frame of the recording: in its own unit, then (mode 0) in the
    // unit that continues it, up to that unit's first key frame.
    ReadResult ReadFrame(ReadStream_t& stream, uint32_t lockMask, FrameHead& frame, uint8_t** data);
    // A key-frame step in the record's own unit (End after it).
    ReadResult StepKeyFrame(ReadStream_t& stream, bool forward, uint32_t lockMask, FrameHead& frame,
                            uint8_t** data) const;
    ReadResult ReadUnitFrame(ReadStream_t& stream, uint32_t lockMask, FrameHead& frame, uint8_t** data) const;

    // Seeks in the record's own unit (back into it after a continuation);
    // false, the stream unchanged, when no position qualifies.
    bool SeekTime(ReadStream_t& stream, int64_t timeUs) const;
    bool SeekPos(ReadStream_t& stream, uint64_t payloadBytes, uint32_t lockMask) const;

private:
    struct RecordWindow
    {
        ReadWindow window;
        uint32_t keyChannel = 0; // whose key frames a seek by time uses
    };

    std::optional<RecordWindow> WindowOf(const CReadBlock& block, const ReadStream_t& stream,
                                         bool forSeekTime) const;
    // Whether the record starts after the first frame of the segment (or
    // the open unit) it names.
    bool StartsLater(const CReadBlock& block, const RecordItem_t& record) const;
    // Positions the block at the record's start, then `payloadBytes` of
    // the stream's frames on.
    bool PositionAtStart(CReadBlock& block, const ReadStream_t& stream, uint64_t payloadBytes,
                         uint32_t lockMask) const;
    // Runs a seek in the record's own unit: the stream's, or after a
    // continuation the own unit opened afresh, which the stream reads from
    // when the seek succeeds.
    bool SeekInOwnUnit(ReadStream_t& stream, const std::function<bool(CReadBlock&)>& seek) const;
    // The record's own unit opened afresh for the stream.
    std::unique_ptr<CReadBlock> OpenOwnUnit(const ReadStream_t& stream) const;

    CSectorCache m_cache;
    MediaPartHead m_head;
    std::unique_ptr<CUnitRing> m_ring;
};
