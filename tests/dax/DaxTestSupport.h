#pragma once

// Reading .264 recordings through the plug-in's exports, for the tests of
// the .264/.mdv plug-in.

#include "DaxFile.h"
#include "PluginHost.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace daxtest {

using daxfixture::Bytes;

inline const std::string kPlugin = DAX_PLUGIN;

// One opened recording, closed with the object.
class Reader
{
public:
    Reader(PluginHost& host, const std::string& path, int channel) : m_host(host)
    {
        openResult = host.OpenFile(path.c_str(), channel, nullptr, 0, 0, &m_handle);
    }
    ~Reader()
    {
        if (m_handle != nullptr) m_host.CloseFile(m_handle);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void* Handle() const { return m_handle; }

    int openResult = 1;

private:
    PluginHost& m_host;
    void* m_handle = nullptr;
};

struct Frame
{
    int64_t pts = 0;
    int type = -1;
    Bytes data;

    bool operator==(const Frame&) const = default;
};

// One frame from a read or a key-frame step; nothing when it answers 1.
inline std::optional<Frame> Next(void* handle, PFN_AVFILE_FEReadFrame call)
{
    _tagFrameInfo frame{};
    _tagFrameInfo info{};
    if (call(handle, &frame, &info) != 0) return std::nullopt;
    Frame out;
    out.pts = frame.pts;
    out.type = frame.type;
    out.data.assign(frame.data, frame.data + frame.length);
    return out;
}

// Every frame up to the end (a recording of the tests never holds more
// than the limit, so reaching it is a fault).
inline std::vector<Frame> ReadAll(PluginHost& host, void* handle, size_t limit = 100000)
{
    std::vector<Frame> frames;
    while (frames.size() < limit) {
        auto frame = Next(handle, host.ReadFrame);
        if (!frame) break;
        frames.push_back(std::move(*frame));
    }
    return frames;
}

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

// The frames read with the bytes of information frames dropped, to compare
// with ExpectedFrames.
inline std::vector<Frame> WithoutInfoBytes(std::vector<Frame> frames)
{
    for (Frame& frame : frames) {
        if (frame.type == REC_FRAME_INFO) frame.data.clear();
    }
    return frames;
}

// A minute's recording from `startSeconds` with one key frame on each of the
// channels of the mask.
inline daxfixture::DaxRecording KeyFrames(int64_t startSeconds, uint16_t channels)
{
    daxfixture::DaxRecording r;
    r.startSeconds = startSeconds;
    r.endSeconds = startSeconds + 60;
    r.mediaChannels = channels;
    for (int channel = 0; channel < 16; ++channel) {
        if (channels & (1u << channel)) {
            r.frames.push_back({daxfixture::DaxFrameType::Key, channel, startSeconds * 1000000, {1}});
        }
    }
    return r;
}

// A search callback that keeps a copy of every group.
inline void __stdcall CollectGroup(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

// The file names of a group's paths, in path order.
inline std::vector<std::string> GroupNames(const _tagRecGroup& group)
{
    std::vector<std::string> names;
    for (int i = 0; i < group.count; ++i)
        names.push_back(std::filesystem::path(group.path[i]).filename().string());
    return names;
}

inline std::vector<int> GroupChannels(const _tagRecGroup& group)
{
    return std::vector<int>(group.channel, group.channel + group.count);
}

// The GPS block of an information payload (packed fields copied out, so
// that tests can bind references to them).
struct GpsBlock
{
    int valid = 0;
    int speedUnit = 0;
    int course = 0;
    int speed = 0;
    double longitude = 0;
    double latitude = 0;
};

inline GpsBlock ReadGpsBlock(const Bytes& payload, size_t offset = 4)
{
    _tagGpsInfo gps{};
    std::memcpy(&gps, payload.data() + offset, sizeof gps);
    return {gps.valid, gps.speedUnit, gps.course, gps.speed, gps.longitude, gps.latitude};
}

inline _tagGSensorInfo ReadSensorBlock(const Bytes& payload, size_t offset = 4)
{
    _tagGSensorInfo sensor{};
    std::memcpy(&sensor, payload.data() + offset, sizeof sensor);
    return sensor;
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
