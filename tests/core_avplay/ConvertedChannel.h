#pragma once

// One channel of a recording converted to MP4 by a core copy, as a client
// converts it, and the times and pictures the MP4 file holds as libavformat
// reads them.

#include "CoreCopy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace avplaytest {

// Converts [0, endMs] of the file's channel with the plug-in into `out` and
// waits (at most a minute) for the end: what the core tells of it, or
// nothing when it never ended.
inline std::optional<_tagConvertEnd> ConvertChannel(CoreCopy& core, const char* plugin,
                                                    const std::string& file, int channel, int endMs,
                                                    const std::string& out)
{
    char files[1][MAX_PATH] = {};
    std::strncpy(files[0], file.c_str(), MAX_PATH - 1);
    int channels[1] = {channel};
    CAVConvert* job = nullptr;
    if (core.OpenConvert(plugin, files, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &job) != 0)
        return {};
    std::atomic<int> ends = 0;
    const ConvertCallBack count = [](int type, int, void* user) {
        if (type == CAVConvert::kEnd || type == CAVConvert::kFailed) ++*static_cast<std::atomic<int>*>(user);
    };
    core.SetConvertCallBack(job, &ends, count);
    std::optional<_tagConvertEnd> told;
    if (core.StartConvert(job, 0, endMs, out.c_str(), 40) == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (ends == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        _tagConvertEnd end{};
        if (core.GetConvertEnd(job, &end) == 0) told = end;
    }
    core.CloseConvert(job);
    return told;
}

// A picture an MP4 file holds: its time (ms, as a player presents it) and
// the bytes of its sample.
struct HeldPicture
{
    int64_t ms = 0;
    std::string bytes;
    bool operator==(const HeldPicture&) const = default;
};

// The times (ms, as a player presents them) of an MP4 file's pictures and of
// its text samples that hold text (not the 2-byte fillers between them), and
// its pictures, in the order of their times.
struct HeldTimes
{
    std::vector<int64_t> pictureMs;
    std::vector<int64_t> textMs;
    std::vector<HeldPicture> pictures;
};

inline HeldTimes ReadHeldTimes(const std::string& path)
{
    HeldTimes held;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return held;
    avformat_find_stream_info(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        const int64_t ms = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000});
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            held.pictures.push_back({ms, std::string(reinterpret_cast<const char*>(packet->data),
                                                     static_cast<size_t>(packet->size))});
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && packet->size > 2)
            held.textMs.push_back(ms);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    std::sort(held.pictures.begin(), held.pictures.end(),
              [](const HeldPicture& a, const HeldPicture& b) { return a.ms < b.ms; });
    for (const HeldPicture& picture : held.pictures)
        held.pictureMs.push_back(picture.ms);
    return held;
}

} // namespace avplaytest
