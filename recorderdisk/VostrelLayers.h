#pragma once

// Two thin layers over the search and read functions, for callers that do
// not want to handle partitions, handles and lists: the array layer
// (COMM_*) and the file-style layer (BREM_QOR_*). Both work on the first
// media partition DR_GetMediaPartInfo finds, found again by every opening
// call. The BREM_QOR_* functions are published under their C++ names.
//
// Ownership: arrays of the array layer are freed with its free functions;
// a file handle lives from BREM_QOR_OpenFile to BREM_QOR_CloseFile; frame
// buffers follow the read side's contract (VostrelRead.h) and are freed with
// BREM_QOR_FreeFrame; lists as in Vostrel.h. Threads: a file handle is used
// by one thread at a time; the layers keep no other state than the flag of
// a refused password. No function throws.
//
// Passwords: with checkPassword 1 an opening checks the disk's password
// with the text given, or, without one, with the setting DefaultPassword
// (DiskSettings.h). Only the first
// refused password since BREM_QOR_Init is answered 1, so that the caller
// can ask again; later refusals open the file with the protected channels
// locked (their frames fail).

#include "VostrelExport.h"
#include "VostrelRead.h"

#include <cstdint>

#pragma pack(push, 4)

// A delivered frame, with the frame types of the plug-in contract.
struct _SFRAME_INFO
{
    int32_t length;    // payload bytes
    int64_t timeMs;    // the frame's pts / 1000
    int32_t frameType; // 0 key video, 1 other video, 2 audio, 3 information
};
static_assert(sizeof(_SFRAME_INFO) == 16);

// What BREM_QOR_ReadFileInfo tells of a recording; times are the disk's
// clock read as UTC.
struct _ST_REC_FILE_INFO_
{
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month;
    int32_t year;
    int32_t durationHours;
    int32_t durationMinutes;
    int32_t durationSeconds;
    int32_t videoType; // 1 for the channel's video types 1 and 3 (H.265), else 0
    int32_t width;     // width, height and resolutionUnset are written only for the
    int32_t height;    // resolution codes 0, 1, 2, 4 and 5
    int32_t resolutionUnset;
    int32_t frameRate;
    int32_t audioType;
    int32_t sampleRate;    // 8000
    int32_t bitsPerSample; // 16 when the channel's sample width is not 0, else 8
};
static_assert(sizeof(_ST_REC_FILE_INFO_) == 68);

// The recorder's texts of a recording (zero-terminated).
struct __TERMINAL_INFO_
{
    char vehicleId[16];  // at most 11 characters of the unit's VehicleID
    char vehicleNum[16]; // at most 15 characters of its VehicleNum
};
static_assert(sizeof(__TERMINAL_INFO_) == 32);

#pragma pack(pop)

// The array layer.

// A search handle on the first media partition; null when there is none.
VOSTREL_API CSearchDisk* __cdecl COMM_InitSearch();
// 0, also for null; closes the handle.
VOSTREL_API int __cdecl COMM_QuitSearch(CSearchDisk* handle);
// The recordings of one unit (as DR_SearchUnit, without events): their
// number, and *out a heap array of that many records when it is above 0
// (*out untouched otherwise). -1 for a null handle or array pointer, a
// failed search or a failed allocation.
VOSTREL_API int __cdecl COMM_SearchUnitRecList(CSearchDisk* handle, int unit, void** out);
// The units holding recordings (as DR_GetUnitList): their number, and *out a
// heap array of that many UnitItem_t (two uint32 each) when it is above 0.
// -1 for a null handle or array pointer, or a failed allocation.
VOSTREL_API int __cdecl COMM_GetUnitList(CSearchDisk* handle, uint32_t** out);
// Free an array of the layer; 0.
VOSTREL_API int __cdecl COMM_FreeUnitRecList(void* array);
VOSTREL_API int __cdecl COMM_FreeUnitList(void* array);

// The file-style layer.

// 0; the layer keeps no state to reset.
VOSTREL_CPP_API int __cdecl BREM_QOR_Init();
VOSTREL_CPP_API int __cdecl BREM_QOR_End();
VOSTREL_CPP_API int __cdecl BREM_QOR_SeekEnd(void* file);
// Opens the recording of `record` on the first media partition (its
// channel, mode 0) into *file: 0 opened; 1 the password was refused; -1
// failed (no media partition, a record whose frames cannot be found, null
// arguments). `reserved` is not used.
VOSTREL_CPP_API int __cdecl BREM_QOR_OpenFile(void** file, const RecordItem_t* record, const char* password,
                                              int reserved, int checkPassword);
// 0; -1 for null.
VOSTREL_CPP_API int __cdecl BREM_QOR_CloseFile(void* file);
// Fills both records from the recording's unit head; 0, or -1 (as
// DR_GetInfo, and for null).
VOSTREL_CPP_API int __cdecl BREM_QOR_ReadFileInfo(void* file, _ST_REC_FILE_INFO_& info,
                                                  __TERMINAL_INFO_& terminal);
// To the recording's start; 0, or -1 (as DR_SeekPos, and for null).
VOSTREL_CPP_API int __cdecl BREM_QOR_SeekBegin(void* file);
// To a key frame at `time` (microseconds since 1970); 0, or -1 (as
// DR_SeekTime, and for null).
VOSTREL_CPP_API int __cdecl BREM_QOR_SeekIFrame(void* file, uint64_t time);
// The next frame of the recording: 0 with `info`; otherwise the answer of
// DR_ReadFrame (1 end, 2, -1). Event frames and frame types above 5 are
// passed over, information frames too except in a recording of channel 0.
VOSTREL_CPP_API int __cdecl BREM_QOR_GetNextFrame(void* file, uint8_t*& data, _SFRAME_INFO& info);
// The next or previous key frame (frame type 0); otherwise the answer of
// the key-frame step (1 when none is left).
VOSTREL_CPP_API int __cdecl BREM_QOR_GetNextIFrame(void* file, uint8_t*& data, _SFRAME_INFO& info);
VOSTREL_CPP_API int __cdecl BREM_QOR_GetPrevIFrame(void* file, uint8_t*& data, _SFRAME_INFO& info);
// Frees a frame buffer and clears the pointer; 0.
VOSTREL_CPP_API int __cdecl BREM_QOR_FreeFrame(uint8_t*& data);
// DR_GetDateInfo and DR_Search on the first media partition; -1 when there
// is none. With checkPassword 1 a refused password hides the disk's
// protected channels from the search.
VOSTREL_CPP_API int __cdecl BREM_QOR_GetDateInfo(CCommList<unsigned int>* out);
VOSTREL_CPP_API int __cdecl BREM_QOR_Search(const SearchParam_t* param, CCommList<RecordItem_t>* out,
                                            int checkPassword, const char* password);
// As DR_FreeSearch and DR_FreeDateInfo.
VOSTREL_CPP_API int __cdecl BREM_QOR_FreeSearch(CCommList<RecordItem_t>* list);
VOSTREL_CPP_API int __cdecl BREM_QOR_FreeDateInfo(CCommList<unsigned int>* list);
