/*
 * Fixtures for the conversion tests. It loads the core's plug-ins once, writes one four-channel
 * demo recording once and shares it across tests, and reads an MP4 back through libavformat into
 * per-stream summaries. It records the conversion worker's reports under a mutex and waits for an
 * end or a failure. It also finds where a file's picture and sound begin. ReadMp4 and
 * PictureAndSoundStarts open the file themselves and free what they allocated before returning.
 */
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
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace converttest {

inline const char kPlugin[] = "libmerrow_dax.so";

// The core's manager with the plug-ins beside the test program.
inline void LoadCorePlugins()
{
    // A function-local static initialiser, so LoadPlugins runs on the first call only, even across
    // threads; its result is discarded.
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

// Built on the first call and never freed, so its TempDir and files outlive every test that shares
// them; .at(0) throws if the writer returned no recording.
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
    std::vector<int64_t> sampleMs;             // and their times
};

// The file's streams, or an empty list when libavformat cannot open it.
inline std::vector<Stream> ReadMp4(const std::string& path)
{
    std::vector<Stream> streams;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return streams;
    avformat_find_stream_info(format, nullptr);
    // INT64_MIN in first marks a stream with no packet read yet; last starts at 0 and keeps the
    // latest packet end.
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
        // stream_index indexes streams directly, which holds nb_streams entries built above.
        const unsigned i = static_cast<unsigned>(packet->stream_index);
        Stream& s = streams[i];
        const AVRational base = format->streams[i]->time_base;
        if (s.type == AVMEDIA_TYPE_SUBTITLE) {
            // Subtitle packets of 2 bytes or less are skipped, and text samples never count toward
            // packets or seconds.
            if (packet->size > 2) {
                s.samples.emplace_back(packet->data, packet->data + packet->size);
                s.sampleMs.push_back(av_rescale_q(packet->pts, base, AVRational{1, 1000}));
            }
        } else {
            ++s.packets;
            if ((packet->flags & AV_PKT_FLAG_KEY) != 0) ++s.keyPackets;
            // Example: time base 1/90000, pts 180000, duration 3000 gives start 2000 ms and end
            // 2033 ms.
            const int64_t start = av_rescale_q(packet->pts, base, AVRational{1, 1000});
            const int64_t end = av_rescale_q(packet->pts + packet->duration, base, AVRational{1, 1000});
            if (first[i] == INT64_MIN) first[i] = start;
            last[i] = std::max(last[i], end);
            // Recomputed on each packet, so it ends as the span from the first packet's start to
            // the latest end, e.g. 0 to 4000 ms gives 4.0.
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

    // Runs on the worker's thread; it appends the report and wakes any waiter.
    static void __stdcall Take(int type, int value, void* user)
    {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard guard(self->lock);
        self->calls.emplace_back(type, value);
        self->changed.notify_all();
    }

    // Until the end or the failure is reported.
    bool WaitForEnd()
    {
        std::unique_lock guard(lock);
        // Looks only at the latest report, and returns false if neither kEnd nor kFailed is last
        // after three minutes.
        return changed.wait_for(guard, std::chrono::minutes(3), [this] {
            return !calls.empty() && (calls.back().first == CAVConvert::kEnd || calls.back().first == CAVConvert::kFailed);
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

// Where a file's picture begins and where its sound first rises above a
// tenth of full scale, in ms as a player presents the file (edit lists
// applied, the sound decoded); INT64_MIN for what it lacks.
struct Starts
{
    int64_t pictureMs = INT64_MIN;
    int64_t soundMs = INT64_MIN;
};

inline Starts PictureAndSoundStarts(const std::string& path)
{
    Starts starts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return starts;
    avformat_find_stream_info(format, nullptr);
    // Negative when the file has no audio stream; then no decoder is made and no packet matches
    // sound.
    const int sound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (sound >= 0) {
        const AVCodecParameters* p = format->streams[sound]->codecpar;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
        avcodec_parameters_to_context(decoder, p);
        // The loop below reads plane 0 of each decoded frame as floats.
        decoder->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
        avcodec_open2(decoder, nullptr, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        // Takes the first video packet in read order, which need not be the smallest pts.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && starts.pictureMs == INT64_MIN)
            starts.pictureMs = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000});
        // Once soundMs is set, no further packets go to the decoder; a packet the decoder refuses
        // is skipped.
        if (packet->stream_index == sound && starts.soundMs == INT64_MIN &&
            avcodec_send_packet(decoder, packet) == 0) {
            while (starts.soundMs == INT64_MIN && avcodec_receive_frame(decoder, frame) == 0) {
                const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    // Example: frame pts 1000 ms, sample rate 8000, first loud sample at i = 400
                    // gives 1000 + 400 * 1000 / 8000 = 1050 ms.
                    if (std::abs(samples[i]) <= 0.1F) continue;
                    starts.soundMs = av_rescale_q(frame->pts, stream->time_base, AVRational{1, 1000}) +
                                     int64_t{i} * 1000 / frame->sample_rate;
                    break;
                }
            }
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return starts;
}

// Returns the first stream of the type, pointing into the vector, so it is valid only while that
// vector lives unchanged; nullptr when none matches.
inline const Stream* Find(const std::vector<Stream>& streams, AVMediaType type)
{
    for (const Stream& s : streams) {
        if (s.type == type) return &s;
    }
    return nullptr;
}

} // namespace converttest
