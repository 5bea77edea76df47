#pragma once

// What tests, benchmarks and tools see of the library beyond its interface:
// the off-screen display's pictures, texts and call log, the choice of sound
// sink and the manual pull. Any thread.

#include "AVShow.h"
#include "DrawHandle.h"

#include <memory>
#include <string>
#include <vector>

// The handle's last composed picture; null for an unknown handle or before
// the first picture.
FENNARD_API std::shared_ptr<const ComposedPicture> FennardPicture(int handle);
// False for an unknown handle or line.
FENNARD_API bool FennardOsdLine(int handle, int line, OsdLine* out);
// The off-screen display's log, one line per call ("DrawYUV420 h=1 ..."),
// the newest last; empty with the window display.
FENNARD_API std::vector<std::string> FennardCallLog();
FENNARD_API void FennardClearCallLog();

enum class FennardSoundSink
{
    Device, // SDL audio (its dummy driver where no device exists)
    Null,   // a thread pulling at the format's byte rate, into nothing
    Manual, // nothing pulls but FennardPullWave
};
// For waves that start playing afterwards; Device by default.
FENNARD_API void FennardUseSoundSink(FennardSoundSink sink);
// One pull of a playing wave, as the sound thread makes it: length bytes at
// buffer, the write callback's bytes (volume applied) then silence. Answers
// the bytes the callback wrote; 0 (all silence) when the wave is stopped or
// paused, -1 for an unknown handle or a bad buffer.
FENNARD_API int FennardPullWave(int handle, std::uint8_t* buffer, int length);
// 0 stopped, 1 playing, 2 paused; -1 for an unknown handle.
FENNARD_API int FennardWaveState(int handle);
// The rate and channels a wave's sound is played at; false for an unknown
// handle.
FENNARD_API bool FennardWaveFormat(int handle, int* rate, int* channels);
