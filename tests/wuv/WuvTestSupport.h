#pragma once

// Wuv recordings for the tests of the Wuv plug-in: recordings built from
// packets of known bytes, what a reader of a channel should deliver of them,
// and reads that pass a request code to the plug-in.

#include "PluginTestSupport.h"
#include "WuvFile.h"

#include <chrono>
#include <string>
#include <vector>

namespace wuvtest {

using namespace plugintest;
using namespace wuvfixture;
using wuvfixture::Bytes;

inline const std::string kPlugin = WUV_PLUGIN;

// Microseconds since 1970 of a time on 2024-03-05, the recorder's clock.
inline int64_t RecorderMicros(int hour, int minute, int second)
{
    using namespace std::chrono;
    const sys_days date = year_month_day{year(2024), month(3), day(5)};
    return (date.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second) * 1000000;
}

inline int64_t Tick(int tick)
{
    return RecorderMicros(10, 0, 0) + tick * 40000;
}

inline const std::string kName = "R20240305-100000-0000-0.264";

// Two channels of 20 ticks of 40 ms, one stream: a key frame every 5 ticks
// and sound on each, a GPS record at tick 2 on channel 0, a G-sensor record
// at tick 12 on channel 1 and the first alarm input at tick 7 (alarm number
// 1, which names channel 1). Bytes: channel, tick, 'v' or 'a'.
inline WuvRecording TwoChannels()
{
    WuvRecording r;
    r.firstText = "DEV-0042";
    r.secondText = "PLATE 77";
    for (int tick = 0; tick < 20; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        for (uint8_t c = 0; c < 2; ++c) {
            r.packets.push_back(
                {tick % 5 == 0 ? WuvType::Key : WuvType::Video, c, 0, Tick(tick), {c, t, 'v'}});
            r.packets.push_back({WuvType::Audio, c, 0, Tick(tick), {c, t, 'a'}});
        }
        if (tick == 2) r.packets.push_back({WuvType::Info, 0, 0, Tick(tick), GpsRecord({})});
        if (tick == 12) r.packets.push_back({WuvType::Info, 1, 0, Tick(tick), GSensorRecord(1, 2, 3)});
        if (tick == 7) r.packets.push_back({WuvType::Alarm, 1, 0, Tick(tick), {0xA1}});
    }
    return r;
}

inline int ChannelOf(const WuvPacket& p)
{
    const bool packed = p.type <= WuvType::Audio && p.subStream == 0 && p.chn >= 16;
    return packed ? p.chn & 15 : p.chn;
}

// What a reader of the channel delivers of the packets from `first` on, in
// a file with one stream: its video, sound and information (whose bytes are
// converted, so they are left empty here), never alarms.
inline std::vector<Frame> ExpectedFrames(const WuvRecording& r, int channel, size_t first = 0)
{
    std::vector<Frame> expected;
    for (size_t i = first; i < r.packets.size(); ++i) {
        const WuvPacket& p = r.packets[i];
        if ((ChannelOf(p) & 15) != channel || p.type == WuvType::Alarm) continue;
        expected.push_back({p.pts, static_cast<int>(p.type), p.type == WuvType::Info ? Bytes{} : p.data});
    }
    return expected;
}

// A read with a request code in the second record.
inline std::optional<Frame> ReadAsked(PluginHost& host, void* handle, uint32_t request)
{
    _tagFrameInfo frame{};
    _tagFrameInfo second{};
    second.type = static_cast<int32_t>(request);
    if (host.ReadFrame(handle, &frame, &second) != 0) return std::nullopt;
    return Frame{frame.pts, frame.type, Bytes(frame.data, frame.data + frame.length)};
}

} // namespace wuvtest
