#pragma once

// The on-disk format of one storage unit. A unit holds, from its start: the
// 840-byte unit head (with, in layout 1, a 64-byte store-map extension
// after it), the frame area (frame heads and payloads back to back), the
// index area (index head, key-frame entries, record segments, events) and
// the tail (with, in layout 1, a 12-byte extension record after it).
// Frame positions count from the frame area's start. Everything is read
// from explicit little-endian offsets.

#include <array>
#include <cstdint>
#include <string>

inline constexpr uint32_t kUnitValidFlag = 0xAA55AA55;
inline constexpr uint32_t kFrameSync = 0xAA55AA55;
inline constexpr int kUnitChannels = 32;

inline constexpr uint32_t kBlockHeadSize = 840;
inline constexpr uint32_t kStoreMapOffset = 840;
inline constexpr uint32_t kBlockTailSize = 20;
inline constexpr uint32_t kTailExtensionSize = 12;
inline constexpr uint32_t kIndexHeadSize = 260;
inline constexpr uint32_t kKeyFrameItemSize = 16;
inline constexpr uint32_t kRecSegItemSize = 20;
inline constexpr uint32_t kEventInfoSize = 24;
inline constexpr uint32_t kFrameHeadSize = 24;
// The 12 bytes at a unit's start that tell its state and place in time.
inline constexpr uint32_t kHeadSummarySize = 12;

// Where the regions of a unit lie, by the header's FmtVersion and BlkSize.
struct UnitLayout
{
    uint32_t headSize = 840;    // 2048 in layout 1
    uint32_t tailSize = 20;     // 512 in layout 1
    bool hasExtensions = false; // layout 1: store map after the head, extension record after the tail
    uint32_t indexAreaSize = 0; // A: the index area starts at BlkSize - A
    uint32_t blkSize = 0;

    uint64_t IndexOffset() const { return uint64_t{blkSize} - indexAreaSize; }
    uint64_t TailOffset() const { return uint64_t{blkSize} - tailSize; }
    // Bytes of the frame area, from headSize to the index area.
    uint64_t FrameAreaSize() const { return IndexOffset() - headSize; }
};

// Valid for any BlkSize above headSize + A (the header check ensures it).
UnitLayout UnitLayoutFor(uint32_t fmtVersion, uint32_t blkSize);

enum class FrameType : uint32_t
{
    Video = 0,
    KeyVideo = 1,
    OtherVideo = 2,
    Audio = 3,
    Event = 4,
    Info = 5,
};

// Frame types 0, 1 and 2 are video for every time test.
inline bool IsVideoFrame(uint32_t type)
{
    return type < 3;
}

struct ChnProp
{
    uint32_t bitrate = 0;
    uint8_t vType = 0;
    uint8_t frameRate = 0;
    uint8_t resolution = 0; // 0 704x576, 1 704x288, 2 352x288, 4 1280x720, 5 1920x1080
    uint8_t gop = 0;
    uint32_t sample = 0;   // sound sample rate
    uint32_t bitWidth = 0; // sound sample width
    uint32_t audioFrameLen = 0;
    uint8_t aType = 0;
    uint8_t chnByte = 0; // passed on unchanged
};

struct BlockHead
{
    uint32_t validFlag = 0;
    uint32_t recTime = 0;        // 0 on a free unit
    uint32_t recSeq = 0;         // 0 on a free unit; one higher for each unit the recorder starts
    uint32_t preRecTime = 0;     // seconds recorded before an event
    uint32_t almDelayTime = 0;   // seconds recorded after an event
    std::string vehicleNum;      // up to its first zero, at most 16 bytes
    std::string vehicleId;       // up to its first zero, at most 32 bytes
    uint32_t mediaChnBitmap = 0; // bit n: channel n is present
    std::array<ChnProp, kUnitChannels> prop{};
};

// The first kHeadSummarySize bytes: validFlag, recTime and recSeq only.
BlockHead ParseHeadSummary(const uint8_t* bytes);
// The whole kBlockHeadSize bytes.
BlockHead ParseBlockHead(const uint8_t* bytes);

// The store-map extension: a channel is stored when storeMode is 0 or its
// bit in storeMap is set.
struct StoreMap
{
    uint32_t storeMode = 0;
    uint32_t storeMap = 0;

    uint32_t StoredChannels() const { return storeMode == 0 ? 0xFFFFFFFFu : storeMap; }
};
StoreMap ParseStoreMap(const uint8_t* bytes);

struct BlockTail
{
    uint32_t closeFlag = 0;
    uint32_t recSeq = 0; // the head's once the unit was closed with a complete index
    uint32_t startTime = 0;
    uint32_t endTime = 0;
    // Layout 1: the extension record after the tail; zero otherwise.
    uint32_t exRecSeq = 0; // the head's when the index is valid up to a checkpoint
    uint32_t exStartTime = 0;
    uint32_t exEndTime = 0;
};
// kBlockTailSize bytes, and the extension's kTailExtensionSize after them
// when `extension` is given.
BlockTail ParseBlockTail(const uint8_t* tail, const uint8_t* extension);

enum class UnitState
{
    Invalid,      // the head's valid flag is wrong
    Free,         // holds no recording
    Closed,       // index complete
    Checkpointed, // index valid up to a checkpoint; later frames must be scanned
    Open,         // being written; no usable index
};

// The state of a unit whose head and tail were read (the bad-unit tables
// are the caller's). A unit is free when its RecSeq is 0, and with
// `freeByRecTime` (the search side) also when its RecTime is 0.
UnitState ClassifyUnit(const BlockHead& head, const BlockTail& tail, bool freeByRecTime);

struct FrameHead
{
    int64_t pts = 0; // microseconds since 1970
    uint32_t sync = 0;
    uint32_t type = 0;
    uint32_t channel = 0;
    uint32_t length = 0; // payload bytes that follow
};
FrameHead ParseFrameHead(const uint8_t* bytes);

// A frame head whose payload claims more than this is not a frame: no
// recorder stores a frame that large, and a damaged length must not make a
// huge buffer.
inline constexpr uint32_t kMaxFrameLength = 16u << 20;

// Whether `frame`, read at `position` of a frame area of `areaEnd` bytes, is
// a frame head: the sync word, a channel below 32, and a payload that fits.
inline bool IsFrameHead(const FrameHead& frame, uint64_t position, uint64_t areaEnd)
{
    return frame.sync == kFrameSync && frame.channel < kUnitChannels && frame.length <= kMaxFrameLength &&
           position <= areaEnd && areaEnd - position >= kFrameHeadSize &&
           frame.length <= areaEnd - position - kFrameHeadSize;
}

// Seconds of a frame or event time stamp (truncating towards zero).
inline int64_t PtsSeconds(int64_t pts)
{
    return pts / 1000000;
}
