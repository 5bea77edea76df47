#pragma once

// The frame library LibVorsk_V1: reads a recorder's channel files, raw
// H.264 (".264") or H.265 (".265") elementary streams in Annex-B form, named
// "U<yyyymmdd>-<hhmmss>-<x><A|N><channel 1-9>-…<fps digit>.26x" (index 0
// 'U', 1-8 the date, 10-15 the time, 18 'A' for an alarm recording, 19 the
// channel plus one, 32 the frame rate). At open the library walks the stream
// once and keeps an index of its access units and key frames; times come
// from the stream's own frame rate (its sequence or video parameter set),
// else the name's digit, else 25 frames per second, counted from the first
// picture at 0 ms, each picture at its place in presentation order (the
// order counts of its group, where the stream reorders its pictures). Key
// frames are IDR pictures, H.265's other random-access pictures and H.264
// intra pictures with a recovery point message (open groups of pictures).
//
// An object is used by one thread at a time; objects and the handles they
// open are independent. Results: 0 success, non-zero failure, as each
// method says.

#include "VorskExport.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// A file's description (23 bytes).
struct stFF_FileInfo_t
{
    uint8_t channel;   // 0 for the name's '1'
    uint8_t codecFlags; // low four bits 1: H.265, else H.264; high four bits 1: alarm
    uint8_t reserved2;
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t frameRate; // frames per second, rounded, as the stream's timing tells; 0 when it tells none
    uint32_t firstMs;  // the time of the first picture (later than 0 where damage took pictures before it)
    uint8_t reserved15[4];
    uint32_t durationMs; // from the first picture to the last
};

#pragma pack(pop)

static_assert(sizeof(stFF_FileInfo_t) == 23 && offsetof(stFF_FileInfo_t, frameRate) == 10 &&
              offsetof(stFF_FileInfo_t, firstMs) == 11 && offsetof(stFF_FileInfo_t, durationMs) == 19);

// Frame types of stFF_AVFrame_t::type.
inline constexpr uint8_t FF_FRAME_KEY = 0;
inline constexpr uint8_t FF_FRAME_VIDEO = 1;
inline constexpr uint8_t FF_FRAME_INFO = 2;
inline constexpr uint8_t FF_FRAME_AUDIO = 3;

// One frame read into the caller's buffer.
struct stFF_AVFrame_t
{
    uint8_t channel = 0; // in: the channel to read
    uint8_t type = 0;    // out: FF_FRAME_*
    uint32_t length = 0; // out: the frame's bytes; with FF_FRAME_TOO_LARGE the bytes it needs
    int64_t timeMs = 0;  // out
    uint8_t* buffer = nullptr; // in: where the frame goes
    uint32_t bufferSize = 0;   // in: the room at buffer
};

// Answer of the reads when the frame does not fit the caller's buffer: the
// record's length tells what it needs, and the reader stays where it was.
inline constexpr int FF_FRAME_TOO_LARGE = 2;

class VORSK_API CFF_VorskApi
{
public:
    // The three values select the library's behaviour on a recorder; this
    // library reads every file the same way.
    CFF_VorskApi(uint8_t mode, uint8_t depth, uint8_t flags);
    virtual ~CFF_VorskApi();
    CFF_VorskApi(const CFF_VorskApi&) = delete;
    CFF_VorskApi& operator=(const CFF_VorskApi&) = delete;

    // 0 for a name (without folder) of the library's files, negative else.
    int IsValidFileName(const char* name);
    // The file opened and indexed (a regular file only; never waits on a
    // FIFO or device), or null when it cannot be read or holds no picture.
    // `mode` and `reserved` are not used. Closed with Close.
    void* Open(const char* path, int mode, void* reserved);
    // 0 with the record filled; negative for a bad handle.
    int GetFileInfoByHandle(void* handle, stFF_FileInfo_t* info);
    // The next frame: 0 delivered; FF_FRAME_TOO_LARGE; 1 at the end, on a
    // read error or for a bad handle or record.
    int ReadFrame(void* handle, stFF_AVFrame_t* frame);
    // The next key frame from the position on (whole, `flag` is not used);
    // answers as ReadFrame.
    int ReadNextIFrame(void* handle, stFF_AVFrame_t* frame, uint8_t flag);
    // The last key frame before the frame read last; answers as ReadFrame.
    int ReadPreIFrame(void* handle, stFF_AVFrame_t* frame, uint8_t flag);
    // To the last key frame at or before `timeMs` (the first key frame for
    // an earlier time); 0, or -1 when the stream has no key frame or the
    // handle is bad. The channel is not used. Reading on from a key frame
    // sought or stepped to that is no IDR picture passes over the pictures
    // stored behind it that show before it: they refer to pictures before
    // it, which the reading did not give.
    int SeekFrameByPts(void* handle, int channel, int64_t timeMs);
    int Close(void* handle);
};
