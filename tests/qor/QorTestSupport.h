#pragma once

// .grec recordings for the tests of the .grec plug-in, and what a reader
// delivers of them.

#include "PluginTestSupport.h"
#include "QorFile.h"

#include <string>
#include <vector>

namespace qortest {

using namespace plugintest;
using qorfixture::Bytes;

inline const std::string kPlugin = QOR_PLUGIN;

inline constexpr int64_t kBegin = int64_t{1709632800} * 1000000; // 2024-03-05 10:00:00

inline int64_t TickPts(int tick)
{
    return kBegin + tick * 40000;
}

// What a read-through delivers of the chunks from `first` on: key frames
// and sound as they are; a 1452-byte video piece as an empty read, the
// frame it belongs to joined; information records at the last frame's time
// (their bytes are converted, so they are left empty here); "3dc" chunks
// not at all.
inline std::vector<Frame> ExpectedFrames(const std::vector<qorfixture::QorChunk>& chunks, int64_t beginPts,
                                         size_t first = 0)
{
    using qorfixture::QorChunkKind;
    std::vector<Frame> expected;
    Bytes pieces;
    int64_t last = beginPts;
    for (size_t i = first; i < chunks.size(); ++i) {
        const qorfixture::QorChunk& chunk = chunks[i];
        switch (chunk.kind) {
        case QorChunkKind::Key:
            expected.push_back({chunk.pts, REC_FRAME_KEY_VIDEO, chunk.data});
            last = chunk.pts;
            break;
        case QorChunkKind::Video:
            last = chunk.pts;
            pieces.insert(pieces.end(), chunk.data.begin(), chunk.data.end());
            if (chunk.data.size() == 1452) {
                expected.push_back({chunk.pts, REC_FRAME_VIDEO, {}});
            } else {
                expected.push_back({chunk.pts, REC_FRAME_VIDEO, pieces});
                pieces.clear();
            }
            break;
        case QorChunkKind::Audio:
        case QorChunkKind::AudioWb:
            expected.push_back({chunk.pts, REC_FRAME_AUDIO, chunk.data});
            last = chunk.pts;
            break;
        case QorChunkKind::Info:
            expected.push_back({last, REC_FRAME_INFO, {}});
            break;
        case QorChunkKind::NoFrame:
            break;
        }
    }
    return expected;
}

// Two seconds at 25 frames a second: a key frame every 10 ticks with a GPS
// record behind it, the other frames as single chunks, a sound chunk each
// tick. Frame bytes: tick and 'v' or 'a'.
inline qorfixture::QorRecording TwoSeconds()
{
    using qorfixture::QorChunkKind;
    qorfixture::QorRecording r;
    r.header.year = 2024;
    r.header.month = 3;
    r.header.day = 5;
    r.header.hour = 10;
    r.header.audioType = 10;
    for (int tick = 0; tick < 50; ++tick) {
        const uint8_t t = static_cast<uint8_t>(tick);
        r.chunks.push_back(
            {tick % 10 == 0 ? QorChunkKind::Key : QorChunkKind::Video, '0', TickPts(tick), {t, 'v'}});
        if (tick % 10 == 0) {
            qorfixture::QorGps gps;
            gps.latitude = 50 + tick / 1000.0;
            gps.longitude = 8;
            gps.speed = static_cast<int16_t>(tick);
            r.chunks.push_back({QorChunkKind::Info, '9', 0, qorfixture::BinaryInfo(gps, std::nullopt)});
        }
        r.chunks.push_back({QorChunkKind::Audio, '0', TickPts(tick), {t, 'a'}});
    }
    return r;
}

inline std::string FileName(int channel = 1, char alarm = '0')
{
    qorfixture::QorName name;
    name.year = 2024;
    name.month = 3;
    name.day = 5;
    name.hour = 10;
    name.channel = channel;
    name.alarm = alarm;
    return qorfixture::QorFileName(name);
}

} // namespace qortest
