#pragma once

// Reading device-typed .h264 recordings through the plug-in's exports, for
// the tests of the device-typed .h264 plug-in.

#include "NirkFile.h"
#include "PluginTestSupport.h"
#include "RecorderValues.h"

#include <string>
#include <vector>

namespace nirktest {

using namespace plugintest;
using namespace nirkfixture;

inline const std::string kPlugin = NIRK_PLUGIN;

inline int64_t Pts(int tick)
{
    return testkit::UtcSeconds(2024, 3, 1, 10, 0, 0) * 1000000 + tick * 40000;
}

inline NirkInfo InfoOf(int tick)
{
    NirkInfo info;
    info.gps.latitude = 48.5 + tick * 0.001;
    info.gps.longitude = 2.25;
    info.gps.speed = static_cast<uint16_t>(30 + tick);
    return info;
}

// `ticks` ticks of 40 ms on channel 0: a key frame every 5 ticks with an
// information block, one more block on tick 12's picture, sound behind
// every picture. Frame bytes: tick, 'v' or 'a'.
inline NirkRecording TickRecording(int ticks = 20)
{
    NirkRecording r;
    r.year = 2024;
    r.month = 3;
    r.day = 1;
    r.hour = 10;
    r.texts = {"REC-7", "Driver Two", "PLATE-9", "Licence 5"};
    for (int tick = 0; tick < ticks; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        NirkChunk video{tick % 5 == 0 ? NirkChunkKind::Key : NirkChunkKind::Video, 0, Pts(tick), {t, 'v'}, {}, {}};
        if (tick % 5 == 0 || tick == 12) video.info = InfoOf(tick);
        r.chunks.push_back(video);
        r.chunks.push_back({NirkChunkKind::Audio, 0, 0, {t, 'a'}, {}, {}});
    }
    return r;
}

inline int ContractType(NirkChunkKind kind)
{
    switch (kind) {
    case NirkChunkKind::Key:
        return REC_FRAME_KEY_VIDEO;
    case NirkChunkKind::Video:
        return REC_FRAME_VIDEO;
    case NirkChunkKind::Audio:
        return REC_FRAME_AUDIO;
    }
    return -1;
}

// What reads deliver of the chunks from `first` on: pictures with their
// information frame (its bytes left empty; no information frame: an empty
// record), sound at the time of the picture before it.
inline std::vector<Delivery> ExpectedDeliveries(const std::vector<NirkChunk>& chunks, size_t first = 0)
{
    std::vector<Delivery> expected;
    int64_t lastVideo = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const NirkChunk& chunk = chunks[i];
        if (chunk.kind != NirkChunkKind::Audio) lastVideo = chunk.pts;
        if (i < first) continue;
        Delivery delivery{{chunk.kind == NirkChunkKind::Audio ? lastVideo : chunk.pts, ContractType(chunk.kind),
                           chunk.data},
                          {}};
        if (chunk.info) delivery.info = Frame{chunk.pts, REC_FRAME_INFO, {}};
        expected.push_back(delivery);
    }
    return expected;
}

// The information record of a delivery as ExpectedDeliveries gives it: its
// bytes dropped, an empty record when the read left it empty.
inline Delivery WithoutInfoBytes(Delivery delivery)
{
    delivery.info = delivery.info.data.empty() ? Frame{} : Frame{delivery.info.pts, delivery.info.type, {}};
    return delivery;
}

// Every delivery up to the end, as ExpectedDeliveries gives them.
inline std::vector<Delivery> ReadDeliveries(PluginHost& host, void* handle, size_t limit = 100000)
{
    std::vector<Delivery> read;
    while (read.size() < limit) {
        auto delivery = NextDelivery(handle, host.ReadFrame);
        if (!delivery) break;
        read.push_back(WithoutInfoBytes(std::move(*delivery)));
    }
    return read;
}

inline Frame KeyFrameOf(int tick)
{
    return {Pts(tick), REC_FRAME_KEY_VIDEO, {static_cast<uint8_t>(tick), 'v'}};
}

} // namespace nirktest
