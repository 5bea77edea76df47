#pragma once

// The contract between the playback core (and the GPS export library) and
// every format plug-in: the exported AVFILE_* functions, the records and
// callbacks that cross the boundary and the information-frame payload.
//
// Results of every export: AVFILE_OK (0) success; AVFILE_FAIL (1) failure,
// null handle, not this format, end of data or not supported; AVFILE_LOCKED
// (2) this format but locked by a password (open and folder check);
// AVFILE_LEGACY (3) a folder of the legacy recorder family (folder check).
//
// Time: frame and seek pts are signed 64-bit microseconds on one clock per
// recording; durations are 32-bit milliseconds; calendar times SYSTEMTIME.
// Text is narrow text in 260-byte buffers. Records use 4-byte packing.
// Exports run on the caller's thread; one thread per handle at a time.
// Frame bytes returned by a read belong to the plug-in and stay valid until
// the next call on the same handle.

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

enum AVFileResult : int {
    AVFILE_OK = 0,
    AVFILE_FAIL = 1,
    AVFILE_LOCKED = 2,
    AVFILE_LEGACY = 3,
};

// The type of a delivered frame (`_tagFrameInfo::type`).
enum RecFrameType : int32_t {
    REC_FRAME_KEY_VIDEO = 0,
    REC_FRAME_VIDEO = 1,
    REC_FRAME_AUDIO = 2,
    REC_FRAME_INFO = 3, // payload: _tagInfoFrame
};

// Request codes the core may place in the second record's type before a read.
inline constexpr uint32_t REQ_READ_INFO_FRAME = 0xff000011;
inline constexpr uint32_t REQ_READ_MAIN_CHANNEL = 0xff000022;

// AudioCodecId values with a fixed meaning; formats also use 1, 5 and 6.
enum AudioCodecId : int32_t {
    AUDIO_CODEC_LINEAR_PCM = -1,
    AUDIO_CODEC_DEFAULT = 0,
    AUDIO_CODEC_G726 = 2,
    AUDIO_CODEC_DAX_VOICE = 3,
    AUDIO_CODEC_AAC = 4,
    AUDIO_CODEC_G711_MULAW = 7,
    AUDIO_CODEC_G711_ALAW = 8,
    // Sound in a codec the core does not decode: none of it is delivered.
    // The core hands no id it does not know to a decoder.
    AUDIO_CODEC_NOT_DECODED = 254,
    AUDIO_CODEC_NONE = 255,
};

// VideoCodecId values: plug-ins give H.264 or H.265; the core also decodes
// the others and takes any other value as H.264, but for
// VIDEO_CODEC_NOT_DECODED: pictures in a codec the core does not decode, of
// which none are delivered, and VIDEO_CODEC_NONE: a recording of sound
// alone, without pictures.
enum VideoCodecId : uint8_t {
    VIDEO_CODEC_H264 = 0,
    VIDEO_CODEC_H265_KIT = 3,
    VIDEO_CODEC_H265 = 4,
    VIDEO_CODEC_MPEG4 = 5,
    VIDEO_CODEC_NONE = 254,
    VIDEO_CODEC_NOT_DECODED = 255,
};

// Whether a recording of this VideoCodecId delivers pictures.
constexpr bool DeliversPictures(int videoCodec)
{
    return videoCodec != VIDEO_CODEC_NOT_DECODED && videoCodec != VIDEO_CODEC_NONE;
}

inline constexpr int kMaxGroupChannels = 16;
inline constexpr int kIONameCount = 16;
inline constexpr int kIONameLength = 20;
inline constexpr int kTerminalTextCount = 5;
inline constexpr int kTerminalTextLength = 20;

// Audio frame sizes the core cuts decoded sound into.
inline constexpr int kDefaultAudioFrameBytes = 1280;
inline constexpr int kAacAudioFrameBytes = 8192;

#pragma pack(push, 4)

// One day folder.
struct _tagRecDay
{
    int32_t year;  // 1970..2050
    int32_t month; // 1..12
    int32_t day;   // 1..31
    char folder[MAX_PATH]; // full path, ending with a separator
};

// Names of the recorder's alarm inputs.
struct _tagIOName
{
    char name[kIONameCount][kIONameLength];
    int32_t count;
    uint8_t reserved[20];
};

// Recorder and vehicle texts: the third is the plate; the second and fourth
// form the driver line.
struct _tagTerminalInfo
{
    char text[kTerminalTextCount][kTerminalTextLength];
};

// One recording group: the channel files that play together.
struct _tagRecGroup
{
    char path[kMaxGroupChannels][MAX_PATH]; // filled from 0 in channel order
    int32_t channel[kMaxGroupChannels];     // channel of each filled path
    int32_t count;                          // filled entries, 1..16
    SYSTEMTIME start;
    int32_t durationMs;
    int32_t alarm; // non-zero for an alarm recording
    _tagIOName ioName;
};

// File information of an opened recording.
struct _tagRecFileInfo
{
    SYSTEMTIME start; // recorder's local time
    int32_t durationMs;
    int32_t channel;
    int32_t alarm;
    int64_t beginPts;
    int64_t endPts;
    uint8_t frameRate;  // 25 unless the format tells; 0 is read as 25
    uint8_t videoCodec; // VideoCodecId
    uint8_t reserved[2];
};

// One frame. The data pointer's 8 bytes cover the word that 32-bit builds
// kept reserved behind it, so the record stays 28 bytes.
struct _tagFrameInfo
{
    int64_t pts;
    union {
        uint8_t* data;
        uint64_t dataSlot;
    };
    uint32_t length; // 0: nothing delivered in this record
    uint32_t reserved;
    int32_t type; // RecFrameType on output; a request code on input (second record)
};

// Information-frame payload: this head, then the present blocks in the order
// GPS, G-sensor, status, each at its full size.
struct _tagInfoFrame
{
    uint16_t flags;  // INFO_FLAG_*
    uint16_t length; // whole payload with this head; some formats leave 0
};

struct _tagGpsInfo
{
    int32_t valid;     // 1 with a fix
    int32_t speedUnit; // GPS_SPEED_*; anything else is km/h
    int16_t course;    // whole degrees
    int16_t speed;     // hundredths of the unit
    double longitude;  // degrees, negative west
    double latitude;   // degrees, negative south
    uint8_t reserved[16];
};

struct _tagGSensorInfo
{
    int16_t x;
    int16_t y;
    int16_t z;
    int16_t unit; // shown only when non-zero
    uint8_t reserved[16];
};

struct _tagStatusInfo
{
    uint8_t acc; // ignition state
    uint8_t perFormat1[6];
    uint8_t io; // alarm-input bits
    uint8_t perFormat2[20];
};

#pragma pack(pop)

inline constexpr uint16_t INFO_FLAG_GPS = 1;
inline constexpr uint16_t INFO_FLAG_GSENSOR = 2;
inline constexpr uint16_t INFO_FLAG_STATUS = 4;

inline constexpr int32_t GPS_SPEED_KMH = 1;
inline constexpr int32_t GPS_SPEED_MPH = 2;
inline constexpr int32_t GPS_SPEED_KNOTS = 3;

static_assert(sizeof(_tagRecDay) == 272);
static_assert(sizeof(_tagIOName) == 344 && offsetof(_tagIOName, count) == 320);
static_assert(sizeof(_tagTerminalInfo) == 100);
static_assert(sizeof(_tagRecGroup) == 4596);
static_assert(offsetof(_tagRecGroup, channel) == 4160 && offsetof(_tagRecGroup, count) == 4224);
static_assert(offsetof(_tagRecGroup, start) == 4228 && offsetof(_tagRecGroup, durationMs) == 4244);
static_assert(offsetof(_tagRecGroup, alarm) == 4248 && offsetof(_tagRecGroup, ioName) == 4252);
static_assert(sizeof(_tagRecFileInfo) == 48);
static_assert(offsetof(_tagRecFileInfo, beginPts) == 28 && offsetof(_tagRecFileInfo, endPts) == 36);
static_assert(offsetof(_tagRecFileInfo, frameRate) == 44 && offsetof(_tagRecFileInfo, videoCodec) == 45);
static_assert(sizeof(_tagFrameInfo) == 28);
static_assert(offsetof(_tagFrameInfo, length) == 16 && offsetof(_tagFrameInfo, type) == 24);
static_assert(sizeof(_tagInfoFrame) == 4);
static_assert(sizeof(_tagGpsInfo) == 44 && offsetof(_tagGpsInfo, longitude) == 12);
static_assert(offsetof(_tagGpsInfo, latitude) == 20);
static_assert(sizeof(_tagGSensorInfo) == 24);
static_assert(sizeof(_tagStatusInfo) == 28 && offsetof(_tagStatusInfo, io) == 7);

// Search callbacks: called on the searching thread, once per item; the
// record lives only during the call.
using SearchDayCallBack = void(__stdcall*)(const _tagRecDay* day, void* user);
using SearchFileCallBack = void(__stdcall*)(const _tagRecGroup* group, void* user);
using SearchEventCallBack = void(__stdcall*)(int event, void* user);

// The three-letter tag that marks frames of the maker's own recordings.
inline constexpr char kWaterMarkTag[4] = "zvw";

// The exports. Every plug-in has the first nineteen; the last three are
// optional per plug-in (a host answers 1, or falls back, when one is missing).
extern "C" {
int __stdcall AVFILE_Initialize();
int __stdcall AVFILE_UnInitialize();
int __stdcall AVFILE_CheckFileName(const char* path);
int __stdcall AVFILE_CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                                 _tagTerminalInfo* terminal, _tagIOName* ioName);
int __stdcall AVFILE_SearchDay(const char* folder, void* user, SearchDayCallBack cb);
int __stdcall AVFILE_SearchFile(const char* folder, void* user, SearchFileCallBack cb);
int __stdcall AVFILE_SearchEvent(const char* folder, void* user, SearchEventCallBack cb);
int __stdcall AVFILE_FEOpenFile(const char* path, int channel, const char* password, int reserved,
                                int checkPassword, void** handle);
int __stdcall AVFILE_FECloseFile(void* handle);
int __stdcall AVFILE_FEGetWaveFormat(void* handle, WAVEFORMATEX* format, int* frameBytes, int* audioCodec,
                                     int* codecParam);
int __stdcall AVFILE_FEGetFileInfo(void* handle, _tagRecFileInfo* info);
int __stdcall AVFILE_FEGetIOName(void* handle, _tagIOName* names);
int __stdcall AVFILE_FEGetTerminalInfo(void* handle, _tagTerminalInfo* info);
int __stdcall AVFILE_FESeekBegin(void* handle);
int __stdcall AVFILE_FEReadFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
int __stdcall AVFILE_FESeekIFrame(void* handle, int64_t pts);
// The next key frame after the current position (forward in time).
int __stdcall AVFILE_FEBackwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
// The key frame before the current position (back in time).
int __stdcall AVFILE_FEForwardIFrame(void* handle, _tagFrameInfo* frame, _tagFrameInfo* infoFrame);
int __stdcall AVFILE_CheckWaterMark(const uint8_t* data, int length);

int __stdcall AVFILE_FECopyFile(const char* source, const char* target, int failIfExists);
int __stdcall AVFILE_FEGetVideoDecode(void* handle, int* videoCodec);
int __stdcall AVFILE_SearchAlarmFile(int alarmMask, const char* folder, void* user, SearchFileCallBack cb);
}

// Function types of the exports, for hosts that bind them by name.
using PFN_AVFILE_Initialize = decltype(&AVFILE_Initialize);
using PFN_AVFILE_UnInitialize = decltype(&AVFILE_UnInitialize);
using PFN_AVFILE_CheckFileName = decltype(&AVFILE_CheckFileName);
using PFN_AVFILE_CheckFolder = decltype(&AVFILE_CheckFolder);
using PFN_AVFILE_SearchDay = decltype(&AVFILE_SearchDay);
using PFN_AVFILE_SearchFile = decltype(&AVFILE_SearchFile);
using PFN_AVFILE_SearchEvent = decltype(&AVFILE_SearchEvent);
using PFN_AVFILE_FEOpenFile = decltype(&AVFILE_FEOpenFile);
using PFN_AVFILE_FECloseFile = decltype(&AVFILE_FECloseFile);
using PFN_AVFILE_FEGetWaveFormat = decltype(&AVFILE_FEGetWaveFormat);
using PFN_AVFILE_FEGetFileInfo = decltype(&AVFILE_FEGetFileInfo);
using PFN_AVFILE_FEGetIOName = decltype(&AVFILE_FEGetIOName);
using PFN_AVFILE_FEGetTerminalInfo = decltype(&AVFILE_FEGetTerminalInfo);
using PFN_AVFILE_FESeekBegin = decltype(&AVFILE_FESeekBegin);
using PFN_AVFILE_FEReadFrame = decltype(&AVFILE_FEReadFrame);
using PFN_AVFILE_FESeekIFrame = decltype(&AVFILE_FESeekIFrame);
using PFN_AVFILE_FEBackwardIFrame = decltype(&AVFILE_FEBackwardIFrame);
using PFN_AVFILE_FEForwardIFrame = decltype(&AVFILE_FEForwardIFrame);
using PFN_AVFILE_CheckWaterMark = decltype(&AVFILE_CheckWaterMark);
using PFN_AVFILE_FECopyFile = decltype(&AVFILE_FECopyFile);
using PFN_AVFILE_FEGetVideoDecode = decltype(&AVFILE_FEGetVideoDecode);
using PFN_AVFILE_SearchAlarmFile = decltype(&AVFILE_SearchAlarmFile);
// Bound by the core for a named plug-in; no plug-in exports it.
using PFN_AVFILE_FESeparationFile = int(__stdcall*)(int, int, int, int, int, int, int, int, int, int, int, int);
