#pragma once

// The ASF reader libvoskel: reads recordings in ASF files (H.264 or H.265
// video, G.711, G.726, linear PCM or AAC sound, and a side-data stream of
// GPS, G-sensor and status readings) frame by frame in file order.
//
// Streams are numbered from 1 in the order of the file's header; 0 means
// none. The side-data stream is the first stream of data, or a video stream
// of a codec unknown to the reader (ASF writers declare side data that
// way). A video stream of a codec it knows that is neither H.264 nor H.265,
// and sound of another codec, are told by the file's tag for the codec and
// their frames are delivered as they are. Times are
// milliseconds on the file's presentation clock; pictures stored with decode
// times (B pictures) get their presentation times.
//
// A header object whose damage left the packets behind it whole is mended
// in memory from what the rest of it and the packets tell, and told
// (ASF_FILE_INFO). Damage inside the data is passed over: reading resumes at the next whole
// packet, and ASF_ReadSkipped tells what was passed over. So are packets out
// of their place in time (a copy of the file's own packets inserted or
// written over others, blocks of them swapped): reading goes on where the
// recording's times come back. A file cut short
// reads up to its last whole packet; its length is that of its pictures.
//
// Results: 0 success; non-zero failure (bad handle or argument, a file that
// cannot be read, the end of the frames). A reader is used by one thread at
// a time; readers are independent. Frame bytes belong to the library until
// ASF_FreeFrame.

#include "VoskelExport.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)

// What ASF_ReadFileInfo reports (192 bytes; fields not named are zero).
struct ASF_FILE_INFO
{
    // Where the file is cut short (its size) and the bytes its header counts
    // beyond; both 0 for a whole file.
    int64_t cutAt;
    int64_t missingBytes;
    // The file's tags for the codecs: the video stream's FourCC (first
    // character in the low byte) and the sound's format tag (0x0161: Windows
    // Media Audio 2); 0 without the stream.
    uint32_t videoFourCc;
    uint32_t audioFormatTag;
    // Where the file's header was damaged, from its first damaged byte to
    // its last, read as mended (ASF_ReadFrame reads its packets all the
    // same); both 0 for a whole header.
    int64_t headerDamageAt;
    int64_t headerDamageBytes;
    // Picture streams beside the one delivered (of codecs other than the
    // side data's), and sound streams beside the first: not delivered.
    int32_t otherVideoStreams;
    int32_t otherAudioStreams;
    // Streams the packets carry whose description a damaged header lost:
    // nothing tells their codec, and they are not delivered.
    int32_t untoldStreams;
    uint8_t reserved52[44];
    // The length, from the first frame to the end of the last picture (or
    // sound, without pictures) that the file holds.
    int32_t durationHours;
    int32_t durationMinutes;
    int32_t durationSeconds;
    int32_t durationMilliseconds; // beyond the whole seconds
    int32_t videoStream;          // 0 for none
    int32_t audioStream;          // 0 for none
    int32_t sideDataStream;       // 0 for none
    int32_t videoType;            // ASF_VIDEO_*
    uint8_t reserved128[32];
    int32_t audioCodec;    // ASF_AUDIO_*
    int32_t audioRate;     // samples per second
    int32_t audioBits;     // bits of one coded sound sample
    int32_t audioChannels;
    uint8_t reserved176[8];
    // When the file was made, UTC, as the file's header tells; zeros when it
    // does not.
    int8_t startYear; // years since 2000
    int8_t startMonth;
    int8_t startDay;
    int8_t startHour;
    int8_t startMinute;
    int8_t startSecond;
    uint8_t reserved190[2];
};

#pragma pack(pop)

static_assert(sizeof(ASF_FILE_INFO) == 192);
static_assert(offsetof(ASF_FILE_INFO, durationHours) == 96 && offsetof(ASF_FILE_INFO, videoStream) == 112);
static_assert(offsetof(ASF_FILE_INFO, videoType) == 124 && offsetof(ASF_FILE_INFO, audioCodec) == 160);
static_assert(offsetof(ASF_FILE_INFO, audioBits) == 168 && offsetof(ASF_FILE_INFO, startYear) == 184);
static_assert(offsetof(ASF_FILE_INFO, videoFourCc) == 16 && offsetof(ASF_FILE_INFO, durationMilliseconds) == 108);
static_assert(offsetof(ASF_FILE_INFO, headerDamageAt) == 24 && offsetof(ASF_FILE_INFO, otherVideoStreams) == 40);

inline constexpr int32_t ASF_VIDEO_H264 = 1;
inline constexpr int32_t ASF_VIDEO_H265 = 2;
inline constexpr int32_t ASF_VIDEO_OTHER = 3; // tagged by videoFourCc

inline constexpr int32_t ASF_AUDIO_PCM = 0;
inline constexpr int32_t ASF_AUDIO_ALAW = 1;
inline constexpr int32_t ASF_AUDIO_MULAW = 2;
inline constexpr int32_t ASF_AUDIO_G726 = 3;    // codes packed from the high bits of each byte
inline constexpr int32_t ASF_AUDIO_OTHER = 4;   // tagged by audioFormatTag
inline constexpr int32_t ASF_AUDIO_G726LE = 5;  // codes packed from the low bits
inline constexpr int32_t ASF_AUDIO_AAC = 6;     // frames raw or with ADTS headers; ASF_GetAudioHeader configures them

// One frame of any stream.
struct ASF_FRAME
{
    int64_t timeMs;
    const uint8_t* data; // owned by the library until ASF_FreeFrame
    uint32_t length;
    int32_t stream;
    int32_t key; // non-zero on a key frame
    void* owner; // the library's, released by ASF_FreeFrame
};

// Bytes of the data that reading passed over: damage, or a second copy of
// the recording's own packets. Times are milliseconds on the file's clock,
// as frame times.
struct ASF_SKIPPED
{
    int64_t offset;
    int64_t bytes;
    // Frames of the recording are missing there, between the frames at
    // these times (both delivered, or passed over where they are copies).
    int32_t lost; // non-zero where told
    int64_t lostFromMs;
    int64_t lostToMs;
    // The bytes are a second copy of the frames from, to these times.
    int32_t repeated; // non-zero where told
    int64_t repeatedFromMs;
    int64_t repeatedToMs;
};

// Messages the library may send to its host; this reader has none to send,
// and keeps the host's function only to honour the call.
using ASF_CALLBACK = int (*)(void* context, int message, int value);

// Prepares the library (any number of calls); 0.
VOSKEL_API int ASF_LibInit(int flags);
VOSKEL_API int InitCallbackFunc(ASF_CALLBACK callback);

// Opens the file (a regular file only; never waits on a FIFO or device):
// 0 with *handle set, else non-zero with *handle null.
VOSKEL_API int ASF_CreateReader(void** handle, const char* path);
VOSKEL_API int ASF_ReadFileInfo(void* handle, ASF_FILE_INFO* info);
// The next frame of any stream in file order.
VOSKEL_API int ASF_ReadFrame(void* handle, ASF_FRAME* frame);
// The oldest range of the data that reading passed over and has not told
// yet: 0 with the record filled, non-zero when there is none. Each range is
// told once, however often reading passes it.
VOSKEL_API int ASF_ReadSkipped(void* handle, ASF_SKIPPED* skipped);
// Releases what a read put into the record and clears it; 0.
VOSKEL_API int ASF_FreeFrame(ASF_FRAME* frame);
// Positions the reader so that the next frames begin at the key frame at or
// before `timeMs` after the file's first frame (times of the file need not
// start at 0); `stream` and `flags` are not used.
VOSKEL_API int ASF_SeekFrame(void* handle, int stream, int64_t timeMs, int flags);
// The next key frame of the video stream after the current position.
VOSKEL_API int ASF_BackwardIFrame(void* handle, ASF_FRAME* frame);
VOSKEL_API int ASF_DestroyReader(void* handle);
// The video stream's decoder configuration as the file's header keeps it
// (the parameter sets, as a record or behind start codes): 0 with *data and
// *length set (length 0 when the header has none; the bytes belong to the
// reader), non-zero for a bad handle or argument.
VOSKEL_API int ASF_GetVideoHeader(void* handle, const uint8_t** data, uint32_t* length);
// The sound stream's codec configuration as the file's header keeps it (the
// bytes after its WAVEFORMATEX: for AAC the AudioSpecificConfig), likewise.
VOSKEL_API int ASF_GetAudioHeader(void* handle, const uint8_t** data, uint32_t* length);
