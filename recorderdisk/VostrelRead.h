#pragma once

// The read side of the recorder disk reader: the frames of one recording
// (a record of DR_Search or DR_SearchUnit) or of one whole storage unit.
//
// Handles: DR_Read_Init opens a read handle on a media partition (the same
// device texts as DR_Search_Init). DR_StartRead and DR_StartUnitRead make
// streams of that handle; a stream is used only with the handle that made
// it (any other handle refuses it with -1), is ended with DR_StopRead, and
// DR_Read_Quit also ends the streams still open (their pointers are then
// invalid). A handle and its streams are used by one thread at a time;
// separate handles share nothing. No function throws.
//
// Results: null handles, streams or arguments give -1 (null from the
// stream openers). Frame functions answer 0 for a frame, 1 at the end of
// the recording (the unit's frames, or the key frames), 2 where no valid
// frame stands where one was expected, -1 for an error, a locked channel or
// a payload that cannot be deciphered; nothing else is delivered as a frame.
//
// Frame buffers: on entry *data is null or a buffer an earlier frame call of
// the library returned; the library grows it with realloc to the payload
// length and stores the new address; the caller frees it with DR_FreeFrame
// (or keeps passing it). A failed call leaves *data as it was.
//
// Recordings: a record names its unit, channel and segment (recordWord), its
// seconds and its kind. A stream of mode 0 delivers the record's channel, of
// mode 1 every channel of the unit (a recording of several channels). A
// recording that runs to the end of its unit goes on in the unit whose
// RecSeq is one higher (mode 0), up to that unit's first key frame. Seeks
// and key-frame steps work in the record's own unit.
//
// Passwords: on a disk whose Encrypt is neither 0 nor 2, the channels of
// EncryptMap are locked until DR_ReadCheckEncrypt receives the disk's
// password: their streams of mode 0 refuse every frame, and streams of mode
// 1 and unit streams pass their frames over. On a disk whose Encrypt is 2
// the video payloads are stored enciphered and delivered deciphered.
// Passwords are never logged.
//
// Calling order: DR_Read_Init, optionally DR_ReadCheckEncrypt, DR_GetInfo,
// DR_StartRead, frames, seeks and key-frame steps, DR_StopRead,
// DR_Read_Quit.

#include "Vostrel.h"

#include <cstdint>

#pragma pack(push, 4)

// The head of a delivered frame.
struct DiskFrameHead_t
{
    int64_t pts;      // microseconds since 1970 (the recorder's clock, UTC)
    uint32_t type;    // 0 video, 1 video key frame, 2 video, 3 audio, 4 event, 5 information
    uint32_t channel; // 0..31
    uint32_t length;  // payload bytes
};
static_assert(sizeof(DiskFrameHead_t) == 20);

// What the unit head says of one channel of a recording.
struct ChnInfo_t
{
    int32_t pre_RecTime;  // seconds recorded before an event
    int32_t AlmDelayTime; // seconds recorded after an event
    int32_t channel;
    int32_t VType; // video type code
    int32_t FrameRate;
    int32_t AType; // sound type code
    int32_t Bitrate;
    int32_t gop;
    int32_t Sample;   // sound sample rate
    int32_t BitWidth; // sound sample width
    int32_t audio_frame_len;
    int32_t chnByte;    // passed on unchanged
    int32_t Resolution; // 0 704x576, 1 704x288, 2 352x288, 4 1280x720, 5 1920x1080
    char VehicleNum[16];
    char VehicleID[32];
};
static_assert(sizeof(ChnInfo_t) == 100);

#pragma pack(pop)

// An open read handle of one media partition, and a stream of it.
class CReadDisk;
struct ReadStream_t;

// Opens the partition at [start, start + length) of the drive for reading
// frames. Null only when the handle cannot be made; a partition without a
// valid header still gives a handle, on which every read fails.
VOSTREL_API CReadDisk* __cdecl DR_Read_Init(const char* devicePath, uint32_t startLo, uint32_t startHi,
                                            uint32_t lengthLo, uint32_t lengthHi);
// Ends the handle's streams and deletes it; 0 (-1 for null).
VOSTREL_API int __cdecl DR_Read_Quit(CReadDisk* handle);

// Fills *out from the head of the record's unit and sets record->channel to
// the record's channel; 0. -1 (and *out zeroed) when the unit cannot be
// read or the channel is not present in it.
VOSTREL_API int __cdecl DR_GetInfo(CReadDisk* handle, ChnInfo_t* out, RecordItem_t* record);

// 0 when the disk needs no password (Encrypt 0 or 2) or the text is its
// password: every channel is unlocked for the handle's life. -1 otherwise.
VOSTREL_API int __cdecl DR_ReadCheckEncrypt(CReadDisk* handle, const char* password);

// A stream of the record (mode 0: its channel, mode 1: all channels),
// positioned at the record's start; null when the record names no unit or
// channel of the partition or its frames cannot be found.
VOSTREL_API ReadStream_t* __cdecl DR_StartRead(CReadDisk* handle, int mode, const RecordItem_t* record);
// A stream over every frame of one unit, from its first; null for a unit
// outside the partition.
VOSTREL_API ReadStream_t* __cdecl DR_StartUnitRead(CReadDisk* handle, int unit);
// Ends the stream; 0, -1 when either is null or the stream is not the
// handle's.
VOSTREL_API int __cdecl DR_StopRead(CReadDisk* handle, ReadStream_t* stream);
VOSTREL_API int __cdecl DR_StopUnitRead(CReadDisk* handle, ReadStream_t* stream);

// Moves the stream to a key frame of its recording: the first at or after
// the second of *time (microseconds since 1970), else the last before it;
// 0, or -1 (the stream where it was) when no key frame qualifies.
VOSTREL_API int __cdecl DR_SeekTime(CReadDisk* handle, ReadStream_t* stream, const int64_t* time);
// Moves the stream to the first key frame (mode 1: frame) after *position
// payload bytes of its recording (0: its start); 0, or -1 (the stream where
// it was) when its frames cannot be walked.
VOSTREL_API int __cdecl DR_SeekPos(CReadDisk* handle, ReadStream_t* stream, const uint32_t* position);

// The next frame of the recording.
VOSTREL_API int __cdecl DR_ReadFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                     uint8_t** data);
// The next or previous key frame of the recording in its own unit: the
// first step after a frame read or a seek gives the first key frame after
// the frame at the stream's position (backward too); each further step the
// next or the previous one. 1 when no further key frame is left (also back
// from the recording's first: the unit's earlier ones are other recordings').
VOSTREL_API int __cdecl DR_ReadNextIFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                          uint8_t** data);
VOSTREL_API int __cdecl DR_ReadPrevIFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                          uint8_t** data);
// The next frame of a unit stream, whatever its time and channel; 1 after
// the unit's last frame.
VOSTREL_API int __cdecl DR_ReadUnitFrame(CReadDisk* handle, ReadStream_t* stream, DiskFrameHead_t* head,
                                         uint8_t** data);
// Frees a frame buffer and sets *data to null; 0 (-1 for a null pointer).
VOSTREL_API int __cdecl DR_FreeFrame(uint8_t** data);
