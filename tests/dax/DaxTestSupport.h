#pragma once

// .264 recordings for the tests of the .264/.mdv plug-in, and what a
// reader delivers of them.

#include "DaxFile.h"
#include "PluginTestSupport.h"

#include <string>
#include <vector>

namespace daxtest {

using namespace plugintest;
using daxfixture::Bytes;

inline const std::string kPlugin = DAX_PLUGIN;

inline int ContractType(daxfixture::DaxFrameType type)
{
    switch (type) {
    case daxfixture::DaxFrameType::Key:
        return REC_FRAME_KEY_VIDEO;
    case daxfixture::DaxFrameType::Video:
        return REC_FRAME_VIDEO;
    case daxfixture::DaxFrameType::Audio:
        return REC_FRAME_AUDIO;
    case daxfixture::DaxFrameType::Info:
        return REC_FRAME_INFO;
    }
    return -1;
}

// What a reader of the channel delivers of the frames from `first` on: its
// own video and sound and every information frame (whose bytes are
// converted, so they are left empty here).
inline std::vector<Frame> ExpectedFrames(const std::vector<daxfixture::DaxFrame>& frames, int channel,
                                         size_t first = 0)
{
    std::vector<Frame> expected;
    for (size_t i = first; i < frames.size(); ++i) {
        const daxfixture::DaxFrame& frame = frames[i];
        const bool info = frame.type == daxfixture::DaxFrameType::Info;
        if (!info && frame.channel != channel) continue;
        expected.push_back({frame.pts, ContractType(frame.type), info ? Bytes{} : frame.data});
    }
    return expected;
}

// A minute's recording from `startSeconds` with a key frame on each of the
// channels of the mask at its start and at its end.
inline daxfixture::DaxRecording KeyFrames(int64_t startSeconds, uint16_t channels)
{
    daxfixture::DaxRecording r;
    r.startSeconds = startSeconds;
    r.endSeconds = startSeconds + 60;
    r.mediaChannels = channels;
    // A key frame of each channel at the start and one at the end: the
    // frames bear out the header's times.
    for (const int64_t second : {startSeconds, startSeconds + 60}) {
        for (int channel = 0; channel < 16; ++channel) {
            if (channels & (1u << channel)) {
                r.frames.push_back({daxfixture::DaxFrameType::Key, channel, second * 1000000, {1}});
            }
        }
    }
    return r;
}

inline int64_t TwoChannelStart()
{
    return daxfixture::RecorderSeconds(2024, 3, 1, 10, 0, 0);
}

inline int64_t TwoChannelPts(int tick)
{
    return TwoChannelStart() * 1000000 + tick * 40000;
}

// Two channels of 20 ticks of 40 ms: a key frame every 5 ticks, sound on
// both, a GPS reading at tick 2 and a G-sensor reading at tick 12. Each tick
// holds the channels high to low, then the sound, then the information.
// Frame bytes: channel, tick, 'v' or 'a'.
inline daxfixture::DaxRecording TwoChannelRecording()
{
    using daxfixture::DaxFrameType;
    daxfixture::DaxRecording r;
    r.startSeconds = TwoChannelStart();
    r.endSeconds = r.startSeconds + 1;
    r.mediaChannels = 3;
    for (int tick = 0; tick < 20; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        for (int c = 1; c >= 0; --c) {
            const DaxFrameType type = tick % 5 == 0 ? DaxFrameType::Key : DaxFrameType::Video;
            r.frames.push_back({type, c, TwoChannelPts(tick), {static_cast<uint8_t>(c), t, 'v'}});
        }
        for (int c = 1; c >= 0; --c) {
            r.frames.push_back(
                {DaxFrameType::Audio, c, TwoChannelPts(tick), {static_cast<uint8_t>(c), t, 'a'}});
        }
        if (tick == 2)
            r.frames.push_back({DaxFrameType::Info, 0, TwoChannelPts(tick), daxfixture::GpsData({})});
        if (tick == 12)
            r.frames.push_back({DaxFrameType::Info, 1, TwoChannelPts(tick), daxfixture::GSensorData({})});
    }
    return r;
}

} // namespace daxtest
