#pragma once

// The display and sound library's interface as the playback core calls it.
// Handles are small ids (never reused while the library is loaded); every
// call answers 0 for done and 1 for an unknown handle, a bad value or a
// failure, and is safe from any thread. Window ids come from the platform
// layer's window registry; no toolkit type appears here.

#include "WinTypes.h"
#include "WinWindow.h"

#include <cstdint>

// Each published name is also listed in exports.txt beside.
#define FENNARD_API __attribute__((visibility("default")))

// Called after each presented picture of a drawing handle: (channel, dc,
// picture width, picture height, x, y, width and height of the picture's
// place in the window, mirrored 0/1, user). dc is the drawing target of the
// moment (null for the off-screen display); draw into it during the call only.
// No lock of the library is held during the call.
using AVSHOW_DisplayCB = void(__stdcall*)(int channel, HDC dc, int width, int height, int x, int y,
                                          int drawWidth, int drawHeight, int mirrored, void* user);
// Asks for length bytes of sound at buffer (16-bit PCM in the wave's format)
// and answers the bytes written; the library plays silence for the rest. It
// runs on the library's sound thread (or the manual pull's caller).
using AVSHOW_WriteWaveCB = int(__stdcall*)(std::uint8_t* buffer, int length, void* user);

extern "C" {

// Picks the display: the window backend when a Qt application runs in this
// process, else the off-screen one. Call once, before drawing.
FENNARD_API int __stdcall AVSHOW_Initialize();
// An image file (PNG, JPEG, BMP, ...; the name need not tell the format)
// drawn stretched over every picture while enabled. 1 when it cannot be read.
FENNARD_API int __stdcall AVSHOW_SetWatermarkFile(const char* path);
FENNARD_API int __stdcall AVSHOW_EnableWatermark(int on);

// Drawing handles. Settings (window, channel, view, texts, callback) survive
// FreeDraw; they end with CloseDraw.
FENNARD_API int __stdcall AVSHOW_DWOpenDraw(int* handle);
FENNARD_API int __stdcall AVSHOW_DWCloseDraw(int handle);
// A null or unknown window means no target: drawing then succeeds and shows
// nothing.
FENNARD_API int __stdcall AVSHOW_DWSetHwnd(int handle, HWND wnd);
FENNARD_API int __stdcall AVSHOW_DWSetIndex(int handle, int channel);
// Prepares drawing of width x height pictures (1..8192 each, even).
FENNARD_API int __stdcall AVSHOW_DWInitDraw(int handle, int width, int height, int reserved);
FENNARD_API int __stdcall AVSHOW_DWFreeDraw(int handle);
// Converts the I420 picture of the prepared size into the window's size
// before returning (the planes need not outlive the call). 1 when not
// prepared or a plane or line size does not fit the prepared size.
FENNARD_API int __stdcall AVSHOW_DWDrawYUV420(int handle, const std::uint8_t* y, int yStride,
                                              const std::uint8_t* u, const std::uint8_t* v, int uvStride,
                                              int redraw, std::int64_t pts);
// The window changed size: the last picture is shown again at the new size.
FENNARD_API int __stdcall AVSHOW_DWAdjustedWnd(int handle);
// One text per line (0..15), UTF-8, drawn as plain text at (x, y) window
// pixels from the top-left (position 0) or with x from the right edge
// (position 1; a text wider than the window less x on both sides wraps
// within them); colour 0x00BBGGRR. A null or empty text clears the line.
FENNARD_API int __stdcall AVSHOW_DWSetOSDText(int handle, int line, const char* text, int x, int y,
                                              int position, COLORREF colour);
// Only this part of the picture (picture pixels) is shown; null shows all.
FENNARD_API int __stdcall AVSHOW_DWSetPlayRect(int handle, const RECT* rect);
// Non-zero shows the picture mirrored left to right.
FENNARD_API int __stdcall AVSHOW_DWSetMirrorMode(int handle, int mode);
// Zoom around (x, y) on a 0..1000 scale of the shown part, factor in per
// cent (100..1600; 100 is no zoom).
FENNARD_API int __stdcall AVSHOW_DWSetZoom(int handle, int x, int y, int factor);
// Panning a zoomed picture: active 1 at (x, y) per mille of the window
// starts it, active 0 ends it; each OffsetEnd moves the picture with the
// pointer.
FENNARD_API int __stdcall AVSHOW_DWSetOffsetStart(int handle, int active, int x, int y);
FENNARD_API int __stdcall AVSHOW_DWSetOffsetEnd(int handle, int x, int y);
// A pixelated rectangle in picture pixels (at most 16 per handle).
FENNARD_API int __stdcall AVSHOW_DWSetMosaics(int handle, RECT rect);
// 0 removes every mosaic; 1 shows them, any other value hides them.
FENNARD_API int __stdcall AVSHOW_DWUpdateMosaics(int handle, int value);
// Removes the mosaic under the window point; 1 when there is none.
FENNARD_API int __stdcall AVSHOW_DWSetRClickPt(int handle, int x, int y);
// 0 shows the whole picture, 1..4 its top-left, top-right, bottom-left or
// bottom-right quarter.
FENNARD_API int __stdcall AVSHOW_SplitScreen(int handle, int mode);
FENNARD_API int __stdcall AVSHOW_DWSetDisplayCB(int handle, void* user, AVSHOW_DisplayCB callback);

// There is no hardware presentation: not Direct3D (0), the others fail (1).
FENNARD_API int __stdcall AVSHOW_IsDrawD3D(int handle);
FENNARD_API int __stdcall AVSHOW_InitDxva2Device(int handle, int value);
FENNARD_API int __stdcall AVSHOW_Dxva2RetrieveData(int handle, int value1, int value2);

// I420 to 24-bit pixels, blue first, rows top-down at dstStride bytes
// (BT.601, limited range). 1 for null planes or sizes that do not fit.
FENNARD_API int __stdcall AVSHOW_yv12_to_rgb24_c(std::uint8_t* dst, int dstStride, const std::uint8_t* y,
                                                 const std::uint8_t* u, const std::uint8_t* v, int yStride,
                                                 int uvStride, int width, int height);

// Wave handles: opening one opens no device.
FENNARD_API int __stdcall AVSHOW_WVOpenWave(int* handle);
// Stops first, so no callback runs after it returns.
FENNARD_API int __stdcall AVSHOW_WVCloseWave(int handle);
FENNARD_API int __stdcall AVSHOW_WVSetWriteWaveCB(int handle, void* user, AVSHOW_WriteWaveCB callback);
// 16-bit PCM at the format's rate and channels (1..8 channels, 1000..192000
// Hz); frameBytes is the size of one pull (256..65536, else 1280). Allowed
// while playing, also from inside the write callback: the next pull uses it.
// The channels of a sample frame in their order for each count: 1 mono;
// 2 front left, right; 3 left, right, LFE; 4 left, right, back left, back
// right; 5 left, right, LFE, back left, back right; 6 left, right, centre,
// LFE, surround (side or back) left, right; 7 left, right, centre, LFE,
// back centre, side left, side right; 8 left, right, centre, LFE, back
// left, back right, side left, side right.
FENNARD_API int __stdcall AVSHOW_WVSetWaveFormat(int handle, const WAVEFORMATEX* format, int frameBytes);
// Play starts pulling (a paused wave resumes). Stop is synchronous: when it
// answers, no write callback runs or will run. Do not call Stop or Close
// from inside the write callback.
FENNARD_API int __stdcall AVSHOW_WVPlayWave(int handle);
FENNARD_API int __stdcall AVSHOW_WVStopWave(int handle);
// Acts on a playing or paused wave only: a stopped wave stays stopped. A
// pause answers once no callback is running.
FENNARD_API int __stdcall AVSHOW_WVPauseWave(int handle, int pause);
// 0..100, applied to the samples; values outside are clamped.
FENNARD_API int __stdcall AVSHOW_WVSetVolume(int handle, int volume);
}
