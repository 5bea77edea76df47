#pragma once

// Recordings of the .264 fixture writer for the conversion tests, the core's
// plug-ins loaded once per test program, and what an MP4 file holds as
// libavformat reads it.

#include "AVConvert.h"
#include "AVFileMgr.h"
#include "DaxDemo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace converttest {

inline const char kPlugin[] = "libmerrow_dax.so";

// The core's manager with the plug-ins beside the test program.
inline void LoadCorePlugins()
{
    static const int loaded = CAVFileMgr::GetInstance()->LoadPlugins();
    (void)loaded;
}

// One 4-channel recording of 176 x 144 pictures, sound on channel 2.
struct Recording
{
    testsupport::TempDir dir;
    daxfixture::DemoRecording written;
    daxfixture::DemoOptions options;
};

inline const Recording& FourChannels()
{
    static const Recording* recording = [] {
        auto* r = new Recording;
        r->options = daxfixture::DemoOptions{.days = 1, .recordingsPerDay = 1, .seconds = 4, .channels = 4,
                                             .soundChannel = 2, .width = 176, .height = 144};
        r->written = daxfixture::WriteDemoFolder(r->dir.Path(), r->options).at(0);
        return r;
    }();
    return *recording;
}

struct Stream
{
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> extradata;
    double seconds = 0; // from the first to the last packet's end
    int packets = 0;
    int keyPackets = 0;
    std::vector<std::vector<uint8_t>> samples; // text samples longer than the 2-byte fillers
};

// The file's streams, or an empty list when libavformat cannot open it.
inline std::vector<Stream> ReadMp4(const std::string& path)
{
    std::vector<Stream> streams;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return streams;
    avformat_find_stream_info(format, nullptr);
    std::vector<int64_t> first(format->nb_streams, INT64_MIN), last(format->nb_streams, 0);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        Stream s;
        s.type = p->codec_type;
        s.codec = p->codec_id;
        s.width = p->width;
        s.height = p->height;
        s.extradata.assign(p->extradata, p->extradata + p->extradata_size);
        streams.push_back(s);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const unsigned i = static_cast<unsigned>(packet->stream_index);
        Stream& s = streams[i];
        const AVRational base = format->streams[i]->time_base;
        if (s.type == AVMEDIA_TYPE_SUBTITLE) {
            if (packet->size > 2) s.samples.emplace_back(packet->data, packet->data + packet->size);
        } else {
            ++s.packets;
            if ((packet->flags & AV_PKT_FLAG_KEY) != 0) ++s.keyPackets;
            const int64_t start = av_rescale_q(packet->pts, base, AVRational{1, 1000});
            const int64_t end = av_rescale_q(packet->pts + packet->duration, base, AVRational{1, 1000});
            if (first[i] == INT64_MIN) first[i] = start;
            last[i] = std::max(last[i], end);
            s.seconds = static_cast<double>(last[i] - first[i]) / 1000.0;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return streams;
}

// What the worker reported, in order.
struct Reports
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> calls;

    static void __stdcall Take(int type, int value, void* user)
    {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard guard(self->lock);
        self->calls.emplace_back(type, value);
        self->changed.notify_all();
    }

    bool WaitForEnd()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::minutes(3), [this] {
            return !calls.empty() && calls.back().first == CAVConvert::kEnd;
        });
    }

    std::vector<int> Progress()
    {
        std::lock_guard guard(lock);
        std::vector<int> values;
        for (const auto& [type, value] : calls) {
            if (type == CAVConvert::kProgress) values.push_back(value);
        }
        return values;
    }

    int Count(int type)
    {
        std::lock_guard guard(lock);
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [type](auto& c) { return c.first == type; }));
    }
};

inline const Stream* Find(const std::vector<Stream>& streams, AVMediaType type)
{
    for (const Stream& s : streams) {
        if (s.type == type) return &s;
    }
    return nullptr;
}

} // namespace converttest
