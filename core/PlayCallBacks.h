#pragma once

// The playback group's client callbacks and its tick source. Every callback
// gets back, as its last argument, the user value given when it was set;
// what it is handed lives only during the call.

#include "WinTypes.h"

#include <cstdint>
#include <functional>

// One information frame (_tagInfoFrame) of a channel, with its pts.
using BFrameCallBack = void(__stdcall*)(int channel, const char* data, int length, int64_t pts, void* user);
// The group reached its end; reason is always 0; the answer is ignored.
using EndCallBack = int(__stdcall*)(int reason, void* user);
// A channel's decoded picture: the Y plane, its line size, the U and V
// planes, their line size, width, height, pts, 0; the answer is ignored.
using DecCallBack = int(__stdcall*)(int channel, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                                    int uvStride, int width, int height, int64_t pts, int reserved, void* user);
// The millisecond tick (GetTickCount's) the group clock and the channels
// pace by; tests give their own. Called from any of the group's threads.
using TickSource = std::function<DWORD()>;
