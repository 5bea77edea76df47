#pragma once

// The playback interface of libtalvore.so: plain exported functions that
// initialise the core, ask which format plug-in reads a folder or a file,
// search it, open a recording group into a playback handle and drive it.
//
// Results: 0 success; 1 failure, an unknown or closed handle, a channel
// without a player or a channel index outside 0..19; 2 the recording is
// locked by a password (open); 3 a folder of the legacy recorder family
// (folder check). Rows that differ say so.
//
// Handles: AVPLAY_OpenFile and AVPLAY_OpenFileEx make a playback handle,
// AVPLAY_CloseFile frees it; the core owns it. Only handles the core handed
// out and has not closed are acted on.
//
// Threads: every function runs on its caller's thread; a handle is driven
// from one thread at a time. Search callbacks run on the searching thread,
// the frame-information callback on a channel's thread (or the caller's,
// during PlayFirstFrame, SetPlayTime, PlayOneFrame and ReadInfoFrame), the
// end callback on the group's clock thread, the decoded-picture callback on
// a channel's thread and the display callback on the display library's. A
// callback must not call back into its handle. What a callback is handed
// lives only during the call. No function throws.
//
// Calling order: AVPLAY_Initialize once; checks and searches; OpenFile;
// callbacks and display settings; optionally PlayFirstFrame or SetPlayTime;
// Play; play control; Stop; CloseFile; AVPLAY_UnInitialize at the end.

#include "AVFileContract.h"
#include "PlayCallBacks.h"
#include "TalvoreExport.h"
#include "WinTypes.h"
#include "WinWindow.h"

#include <cstdint>

// A playback handle (a group of up to 20 channels played on one clock).
class CMulPlay;

// Channel indices run 0..19 in the order of the opened files.
inline constexpr int AVPLAY_MAX_CHANNELS = 20;
// The text forms of AVPLAY_OpenFileEx hold at most this many entries.
inline constexpr int AVPLAY_MAX_TEXT_ENTRIES = 16;
// The bytes AVPLAY_GetFileInfoEx writes at most, its zero included.
inline constexpr int AVPLAY_FILEINFO_TEXT_BYTES = 128;
// One entry of the remembered-password list of AVPLAY_OpenFile.
inline constexpr int AVPLAY_PASSWORD_BYTES = 40;

// After the display library drew a channel's picture: channel, dc (null on
// the off-screen display), the picture's width and height, the x, y, width
// and height of its place in the window, mirrored 0/1, user.
using DisplayCallBack = void(__stdcall*)(int channel, HDC dc, int width, int height, int x, int y, int drawWidth,
                                         int drawHeight, int mirrored, void* user);

// Lifecycle. Initialize loads every plug-in of the core's folder
// ("plugin/avfile_*/libmerrow_*.so"), the watermark picture and the display
// library; UnInitialize closes handles still open, then unloads the
// plug-ins and the watermark. Both answer 0.
TALVORE_API int __stdcall AVPLAY_Initialize();
TALVORE_API int __stdcall AVPLAY_UnInitialize();

// Plug-in choice. pluginOut holds MAX_PATH bytes and receives the plug-in's
// file name ("libmerrow_dax.so"), which the searches and opens take.
TALVORE_API int __stdcall AVPLAY_CheckFileName(const char* file, char* pluginOut);
// 0 or 3 with pluginOut, terminal and ioName filled by the first plug-in
// that answers so; 1 when none does.
TALVORE_API int __stdcall AVPLAY_CheckFolder(const char* folder, const char* password, int reserved,
                                             int checkPassword, char* pluginOut, _tagTerminalInfo* terminal,
                                             _tagIOName* ioName);

// Searches: the plug-in's answer, 1 when it is not loaded. The callback is
// called once per day, per recording group or per event.
TALVORE_API int __stdcall AVPLAY_SearchDay(const char* folder, const char* plugin, void* user,
                                           SearchDayCallBack cb);
TALVORE_API int __stdcall AVPLAY_SearchFile(const char* folder, const char* plugin, void* user,
                                            SearchFileCallBack cb);
// Falls back to the plug-in's file search where it has no alarm search.
TALVORE_API int __stdcall AVPLAY_SearchAlarmFile(int alarmMask, const char* folder, const char* plugin, void* user,
                                                 SearchFileCallBack cb);
TALVORE_API int __stdcall AVPLAY_SearchEvent(const char* folder, const char* plugin, void* user,
                                             SearchEventCallBack cb);
// 0 copied, 1 failed.
TALVORE_API int __stdcall AVPLAY_CopyFile(const char* plugin, const char* source, const char* target,
                                          int failIfExists);
// The plug-in's answer; 0 when it has no separation.
TALVORE_API int __stdcall AVPLAY_SeparationFile(const char* plugin, int v1, int v2, int v3, int v4, int v5, int v6,
                                                int v7, int v8, int v9, int v10, int v11, int v12);

// Opening. Channel i is opened from files[i] (within its MAX_PATH bytes),
// subChannel[i] (0 when the list is null) and drawn in wnd[i] (nothing when
// the list or the entry is null); count is 1..20. plugin null tries every
// plug-in. passwords holds passwordCount entries of AVPLAY_PASSWORD_BYTES.
// 0 and *out set; otherwise the first failing channel's code (2 locked) and
// no handle.
TALVORE_API int __stdcall AVPLAY_OpenFile(const char* plugin, const char (*files)[MAX_PATH], const int* subChannel,
                                          const HWND* wnd, int count, const char* passwords, int passwordCount,
                                          int checkPassword, CMulPlay** out);
// The text form: ';'-separated files, sub-channels and window ids (decimal),
// each list holding at least count entries; count is 1..16, a file entry
// fits MAX_PATH. No passwords. 1 for a null text or a list that does not fit.
TALVORE_API int __stdcall AVPLAY_OpenFileEx(const char* plugin, const char* files, const char* subChannels,
                                            const char* wnds, int count, CMulPlay** out);
// Stops and closes every channel and frees the handle; 0.
TALVORE_API int __stdcall AVPLAY_CloseFile(CMulPlay* h);
// Channel 0's file information with the group's longest duration, start
// and end.
TALVORE_API int __stdcall AVPLAY_GetFileInfo(CMulPlay* h, _tagRecFileInfo* out);
// The same as text, "<y><m><d><h><min><s>,<durationMs>,<channel>,<alarm>,
// <beginPts>,<endPts>" (the date and time numbers written together without
// padding); out holds AVPLAY_FILEINFO_TEXT_BYTES bytes.
TALVORE_API int __stdcall AVPLAY_GetFileInfoEx(CMulPlay* h, char* out);
// Channel 0's plug-in answer.
TALVORE_API int __stdcall AVPLAY_GetTerminalInfo(CMulPlay* h, _tagTerminalInfo* out);
TALVORE_API int __stdcall AVPLAY_GetIOName(CMulPlay* h, _tagIOName* out);
// The channel's picture size (0 x 0 before its first picture, 352 x 288
// without a video decoder); an empty slot answers 0 and leaves both alone.
TALVORE_API int __stdcall AVPLAY_GetVideoSize(CMulPlay* h, int channel, int* width, int* height);
// Reads at most maxFrames frames from the channel's read position and
// copies the first valid GPS block (44 bytes) to gps: 0 found, 1 not.
TALVORE_API int __stdcall AVPLAY_ReadFirstGPSInfo(CMulPlay* h, int channel, int maxFrames, void* gps);

// Play control; 0 unless noted.
TALVORE_API int __stdcall AVPLAY_Play(CMulPlay* h);
TALVORE_API int __stdcall AVPLAY_Stop(CMulPlay* h);
TALVORE_API int __stdcall AVPLAY_Pause(CMulPlay* h, int pause);
// The pause flag; 0 for an unknown handle.
TALVORE_API int __stdcall AVPLAY_IsPause(CMulPlay* h);
// 0 normal; 11..19 n/10 times; other positive n 2^(n mod 32) times; negative n
// 1/(1-n) times.
TALVORE_API int __stdcall AVPLAY_SetPlayRate(CMulPlay* h, int rateCode);
// 0 forward, 1 backward by key frames, 2 forward by key frames.
TALVORE_API int __stdcall AVPLAY_SetFrameMode(CMulPlay* h, int direction);
// Mode 1: only the main channel plays every picture.
TALVORE_API int __stdcall AVPLAY_SetPlayMode(CMulPlay* h, int mainChannel, int mode);
// Milliseconds from the group start.
TALVORE_API int __stdcall AVPLAY_GetPlayTime(CMulPlay* h, int* ms);
TALVORE_API int __stdcall AVPLAY_SetPlayTime(CMulPlay* h, int ms);
TALVORE_API int __stdcall AVPLAY_PlayFirstFrame(CMulPlay* h);
// keyStep non-zero: one key frame back; else keyFrames non-zero: the next
// key frame; else the next frame. Answers 1, also after a step.
TALVORE_API int __stdcall AVPLAY_PlayOneFrame(CMulPlay* h, int keyStep, int keyFrames);
TALVORE_API int __stdcall AVPLAY_QuickSeekMode(CMulPlay* h, int on);
// Every channel reads on to its end, handing its information frames to the
// frame-information callback on this thread.
TALVORE_API int __stdcall AVPLAY_ReadInfoFrame(CMulPlay* h);
// A channel posts (wnd, msg, channel, 0) when it learns or changes its
// picture size; nothing while wnd is null.
TALVORE_API int __stdcall AVPLAY_SetMsgInitDraw(CMulPlay* h, HWND wnd, UINT msg);

// Sound.
TALVORE_API int __stdcall AVPLAY_PlaySound(CMulPlay* h, int channel);
TALVORE_API int __stdcall AVPLAY_StopSound(CMulPlay* h);
// 0..100 on every channel.
TALVORE_API int __stdcall AVPLAY_SetVolume(CMulPlay* h, int volume);
TALVORE_API int __stdcall AVPLAY_SetSplitScreenSound(CMulPlay* h, int channel, int part);

// Display, per channel; the values go to the display library unchanged and
// the rows from SetZoom on answer its result.
TALVORE_API int __stdcall AVPLAY_AdjustedWnd(CMulPlay* h);
// channel -1 reaches every channel. A null or empty text clears the line.
TALVORE_API int __stdcall AVPLAY_ShowOSDText(CMulPlay* h, int channel, int line, const char* text, int x, int y,
                                             int value, COLORREF colour);
TALVORE_API int __stdcall AVPLAY_SetPlayRect(CMulPlay* h, int channel, const RECT* rect);
TALVORE_API int __stdcall AVPLAY_SetMirrorMode(CMulPlay* h, int channel, int mode);
TALVORE_API int __stdcall AVPLAY_SetZoom(CMulPlay* h, int channel, int x, int y, int factor);
TALVORE_API int __stdcall AVPLAY_SetMosaics(CMulPlay* h, int channel, int left, int top, int right, int bottom);
TALVORE_API int __stdcall AVPLAY_UpdateMosaics(CMulPlay* h, int channel, int value);
TALVORE_API int __stdcall AVPLAY_SetRClickPt(CMulPlay* h, int channel, int x, int y);
TALVORE_API int __stdcall AVPLAY_SetOffsetStart(CMulPlay* h, int channel, int active, int x, int y);
TALVORE_API int __stdcall AVPLAY_SetOffsetEnd(CMulPlay* h, int channel, int x, int y);
TALVORE_API int __stdcall AVPLAY_SplitScreen(CMulPlay* h, int channel, int mode);

// Callbacks; a null callback removes it.
TALVORE_API int __stdcall AVPLAY_SetBFrameCallBack(CMulPlay* h, void* user, BFrameCallBack cb);
TALVORE_API int __stdcall AVPLAY_SetEndCallBack(CMulPlay* h, void* user, EndCallBack cb);
TALVORE_API int __stdcall AVPLAY_SetDisplayCallBack(CMulPlay* h, void* user, DisplayCallBack cb);
TALVORE_API int __stdcall AVPLAY_SetDecCallBack(CMulPlay* h, void* user, DecCallBack cb);

// Decoding and capture. The default hardware-decoding mode is copied by
// each new H.264 decoder; SetDxva2Mode wishes it on channel 0 only.
TALVORE_API int __stdcall AVPLAY_SetDefaultDxva2Mode(int mode);
TALVORE_API int __stdcall AVPLAY_SetDxva2Mode(CMulPlay* h, int on);
// The channel's last picture as a BMP or JPEG file: 0 written, 1 not.
TALVORE_API int __stdcall AVPLAY_CaptureBMP(CMulPlay* h, int channel, const char* path);
TALVORE_API int __stdcall AVPLAY_CaptureJPEG(CMulPlay* h, int channel, const char* path);

// Watermark and fixed answers.
// The watermark picture over the video on (non-zero) or off; 0.
TALVORE_API int __stdcall AVPLAY_SetQuillmarWatermark(int on);
// Whether channels show the recording's watermark verdict; 0.
TALVORE_API int __stdcall AVPLAY_SetVideoParam(int flag);
// Accepted and ignored; 0.
TALVORE_API int __stdcall AVPLAY_SetDDrawParam(int value);
// 1 when value is 0, else 0.
TALVORE_API int __stdcall AVPLAY_PlayOneByOne(int value);
// No effect; always 1.
TALVORE_API int __stdcall AVPLAY_SetMinPlayRate(CMulPlay* h, int value);
