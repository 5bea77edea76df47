#pragma once

// Reading .svr recordings through the plug-in's exports, for the tests of
// the .svr plug-in.

#include "PluginTestSupport.h"
#include "RecorderValues.h"
#include "SvrFile.h"

#include <string>
#include <vector>

namespace molktest {

using namespace plugintest;
using namespace molkfixture;

inline const std::string kPlugin = MOLK_PLUGIN;

inline int64_t Pts(int tick)
{
    return testkit::UtcSeconds(2024, 3, 1, 10, 0, 0) * 1000000 + tick * 40000;
}

// `ticks` ticks of 40 ms: a key frame every 5 ticks, sound on each, a GPS
// reading at ticks 2 and 12. Frame bytes: tick, 'v' or 'a'. The header
// holds the first and last video times.
inline SvrRecording TickRecording(int ticks = 20)
{
    SvrRecording r;
    for (int tick = 0; tick < ticks; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        r.frames.push_back({kSvrVideo, tick % 5 == 0, Pts(tick), {t, 'v'}});
        r.frames.push_back({kSvrAudio, false, Pts(tick), {t, 'a'}});
        if (tick == 2 || tick == 12) r.frames.push_back({kSvrGps, false, Pts(tick), SvrGpsData({})});
    }
    r.beginPts = Pts(0);
    r.endPts = Pts(ticks - 1);
    return r;
}

inline int ContractType(const SvrFrame& frame)
{
    switch (frame.kind) {
    case kSvrVideo:
        return frame.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
    case kSvrAudio:
        return REC_FRAME_AUDIO;
    default:
        return REC_FRAME_INFO;
    }
}

// What reads deliver of the frames from `first` on, the bytes of
// information frames left empty.
inline std::vector<Frame> ExpectedFrames(const std::vector<SvrFrame>& frames, size_t first = 0)
{
    std::vector<Frame> expected;
    for (size_t i = first; i < frames.size(); ++i) {
        const SvrFrame& frame = frames[i];
        const bool info = frame.kind == kSvrGps;
        expected.push_back({frame.pts, ContractType(frame), info ? std::vector<uint8_t>{} : frame.data});
    }
    return expected;
}

inline Frame KeyFrameOf(int tick)
{
    return {Pts(tick), REC_FRAME_KEY_VIDEO, {static_cast<uint8_t>(tick), 'v'}};
}

} // namespace molktest
