#pragma once

// Reading recordings through a format plug-in's exports, for the tests of
// every plug-in: an opened handle that closes itself, frames copied out of
// reads and key-frame steps, search callbacks that keep what they are given,
// and the blocks of an information payload.

#include "PluginHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plugintest {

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
    std::vector<uint8_t> data;

    bool operator==(const Frame&) const = default;
};

// What one read or key-frame step delivered: its frame record and the
// information record beside it (a record the call left empty has length 0).
struct Delivery
{
    Frame frame;
    Frame info;

    bool operator==(const Delivery&) const = default;
};

inline Frame CopyFrame(const _tagFrameInfo& record)
{
    Frame out;
    out.pts = record.pts;
    out.type = record.type;
    if (record.length > 0) out.data.assign(record.data, record.data + record.length);
    return out;
}

// Both records of a read or a key-frame step; nothing when it answers 1.
inline std::optional<Delivery> NextDelivery(void* handle, PFN_AVFILE_FEReadFrame call)
{
    _tagFrameInfo frame{};
    _tagFrameInfo info{};
    if (call(handle, &frame, &info) != 0) return std::nullopt;
    return Delivery{CopyFrame(frame), CopyFrame(info)};
}

// The frame record of a read or a key-frame step; nothing when it answers 1.
inline std::optional<Frame> Next(void* handle, PFN_AVFILE_FEReadFrame call)
{
    auto delivery = NextDelivery(handle, call);
    if (!delivery) return std::nullopt;
    return std::move(delivery->frame);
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

// The items but for those at the places `lost` names (frames a reader
// passes over).
template <class T> std::vector<T> WithoutPlaces(const std::vector<T>& items, const std::vector<size_t>& lost)
{
    std::vector<T> kept;
    for (size_t i = 0; i < items.size(); ++i) {
        if (std::find(lost.begin(), lost.end(), i) == lost.end()) kept.push_back(items[i]);
    }
    return kept;
}

// The frames read with the bytes of information frames dropped.
inline std::vector<Frame> WithoutInfoBytes(std::vector<Frame> frames)
{
    for (Frame& frame : frames) {
        if (frame.type == REC_FRAME_INFO) frame.data.clear();
    }
    return frames;
}

// The line a reader writes for the bytes [from, to) of a recording that it
// passed over as damaged.
inline std::string SkippedLine(const std::string& path, uint64_t from, uint64_t to)
{
    return "damaged data in " + path + " at offset " + std::to_string(from) + ": " + std::to_string(to - from) +
           " bytes skipped";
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

inline GpsBlock ReadGpsBlock(const std::vector<uint8_t>& payload, size_t offset = 4)
{
    _tagGpsInfo gps{};
    std::memcpy(&gps, payload.data() + offset, sizeof gps);
    return {gps.valid, gps.speedUnit, gps.course, gps.speed, gps.longitude, gps.latitude};
}

inline _tagGSensorInfo ReadSensorBlock(const std::vector<uint8_t>& payload, size_t offset = 4)
{
    _tagGSensorInfo sensor{};
    std::memcpy(&sensor, payload.data() + offset, sizeof sensor);
    return sensor;
}

} // namespace plugintest
