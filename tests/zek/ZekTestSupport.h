#pragma once

// .hdt recordings for the tests of the .hdt plug-in, and what a reader
// delivers of them.

#include "PluginTestSupport.h"
#include "ZekFile.h"

#include <string>
#include <vector>

namespace zektest {

using namespace plugintest;
using zekfixture::Bytes;

inline const std::string kPlugin = ZEK_PLUGIN;

inline constexpr int32_t kStartMs = (10 * 3600 + 30 * 60) * 1000; // 10:30:00

inline int32_t TickMs(int tick)
{
    return kStartMs + tick * 40;
}

inline int64_t TickPts(int tick)
{
    return int64_t{TickMs(tick)} * 1000;
}

// What a read-through delivers in its first record: every frame with its
// time of day in microseconds.
inline std::vector<Frame> ExpectedFrames(const std::vector<zekfixture::ZekFrame>& frames, size_t first = 0)
{
    std::vector<Frame> expected;
    for (size_t i = first; i < frames.size(); ++i) {
        const zekfixture::ZekFrame& frame = frames[i];
        const int type = !frame.video ? REC_FRAME_AUDIO : frame.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
        expected.push_back({int64_t{frame.timeOfDayMs} * 1000, type, frame.data});
    }
    return expected;
}

// Four seconds from 10:30:00 at 25 frames a second: a key frame with a GPS
// record every second (the speed tells the second), the other frames
// without records, a sound frame each tick. Frame bytes: tick, 'v' or 'a'.
inline zekfixture::ZekRecording FourSeconds()
{
    zekfixture::ZekRecording r;
    r.startTimeOfDayMs = kStartMs;
    for (int tick = 0; tick < 100; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        zekfixture::ZekFrame video{true, tick % 25 == 0, TickMs(tick), {t, 'v'}, {}};
        if (video.key) video.records = {zekfixture::GpsRecord('A', 114.05, 22.54, tick / 25 * 10.0, 90)};
        r.frames.push_back(video);
        r.frames.push_back({false, false, TickMs(tick), {t, 'a'}, {}});
    }
    return r;
}

// "/<folder>/PREC240306-103000-0-P.hdt" and the like.
inline std::string FileName(int hour = 10, int minute = 30, int second = 0, char kind = 'P')
{
    zekfixture::ZekName name;
    name.kind = kind;
    name.year = 2024;
    name.month = 3;
    name.day = 6;
    name.hour = hour;
    name.minute = minute;
    name.second = second;
    return zekfixture::ZekFileName(name);
}

} // namespace zektest
