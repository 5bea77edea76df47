/*
 * Opens MP4 files with libavformat and turns their streams and packets into plain structs, with
 * every time rescaled to milliseconds. ReadMp4 and DecodedPictureCount open with edit lists
 * ignored; TrackStartsMs, PlayedTimes and DecodedSound keep them. Each FFmpeg object is held in a
 * unique_ptr with a deleter, so a throw on a bad file or a missing decoder still frees it.
 * DecodeTrack reads packets, feeds one track to a decoder and hands every frame to a callback.
 */
#include "Mp4ReadBack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <stdexcept>

namespace {

// The FFmpeg free functions take a pointer to the pointer, so each deleter passes the address of
// its own copy.
struct InputClose
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ContextFree
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;

// The "file:" prefix makes libavformat open the path as a local file, so a name such as "pipe:1"
// is a file name and not a protocol. The dictionary is freed whether or not the open succeeds.
InputPtr OpenInput(const std::string& path, bool editLists = false)
{
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    if (!editLists) av_dict_set(&options, "ignore_editlist", "1", 0);
    const int result = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) throw std::runtime_error("cannot open " + path);
    return InputPtr(context);
}

} // namespace

// Tracks are pushed in stream order, so a packet's stream_index indexes them directly.
std::vector<ReadTrack> ReadMp4(const std::string& path)
{
    InputPtr input = OpenInput(path);
    std::vector<ReadTrack> tracks;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        ReadTrack track;
        track.type = p->codec_type;
        track.codec = p->codec_id;
        track.codecTag = p->codec_tag;
        track.width = p->width;
        track.height = p->height;
        track.sampleRate = p->sample_rate;
        track.channels = p->ch_layout.nb_channels;
        track.extradata.assign(p->extradata, p->extradata + p->extradata_size);
        tracks.push_back(std::move(track));
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        ReadSample sample;
        sample.bytes.assign(packet->data, packet->data + packet->size);
        // The decoding time, rounded to the nearest millisecond: a dts of 512 in a time base of
        // 1/12800 gives 40 ms.
        sample.ms = av_rescale_q(packet->dts, stream->time_base, AVRational{1, 1000});
        sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        tracks[static_cast<size_t>(packet->stream_index)].samples.push_back(std::move(sample));
        av_packet_unref(packet.get());
    }
    return tracks;
}

// Only the first packet read for each stream sets its start. INT64_MIN marks a stream with no
// packets yet, so a stream with none keeps it.
std::vector<int64_t> TrackStartsMs(const std::string& path)
{
    InputPtr input = OpenInput(path, true);
    std::vector<int64_t> starts(input->nb_streams, INT64_MIN);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        int64_t& start = starts[static_cast<size_t>(packet->stream_index)];
        if (start == INT64_MIN)
            start = av_rescale_q(packet->pts, input->streams[packet->stream_index]->time_base, AVRational{1, 1000});
        av_packet_unref(packet.get());
    }
    return starts;
}

// The time base is read from the filtered stream for each packet, and times stay in the order the
// packets are stored.
std::vector<PlayedTime> PlayedTimes(const std::string& path, int trackIndex)
{
    InputPtr input = OpenInput(path, true);
    std::vector<PlayedTime> times;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == trackIndex) {
            const AVRational base = input->streams[trackIndex]->time_base;
            times.push_back({av_rescale_q(packet->dts, base, AVRational{1, 1000}),
                             av_rescale_q(packet->pts, base, AVRational{1, 1000})});
        }
        av_packet_unref(packet.get());
    }
    return times;
}

// A sample of 2 bytes or fewer holds only the length field of an empty text.
std::vector<ReadSample> TextSamples(const ReadTrack& track)
{
    std::vector<ReadSample> samples;
    for (const ReadSample& sample : track.samples)
        if (sample.bytes.size() > 2) samples.push_back(sample);
    return samples;
}

std::vector<int> StoredUnitTypes(const ReadSample& sample, bool h265)
{
    std::vector<int> types;
    const testkit::Bytes& b = sample.bytes;
    size_t at = 0;
    while (at < b.size()) {
        // This check runs first, so b.size() - at below cannot underflow.
        if (at + 4 > b.size()) throw std::runtime_error("cut unit length");
        const size_t length = (size_t{b[at]} << 24) | (size_t{b[at + 1]} << 16) | (size_t{b[at + 2]} << 8) | b[at + 3];
        at += 4;
        if (length == 0 || length > b.size() - at) throw std::runtime_error("unit runs past the sample");
        types.push_back(h265 ? (b[at] >> 1) & 0x3F : b[at] & 0x1F);
        at += length;
    }
    return types;
}

namespace {

using DecoderPtr = std::unique_ptr<AVCodecContext, ContextFree>;

// Throws when FFmpeg has no decoder for the codec or cannot open one.
DecoderPtr OpenDecoder(const AVCodecParameters* parameters)
{
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) throw std::runtime_error("no decoder");
    DecoderPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open the decoder");
    return decoder;
}

// Every frame the track decodes to, handed to `take`.
template <typename Take>
void DecodeTrack(AVFormatContext* input, int trackIndex, Take take)
{
    DecoderPtr decoder = OpenDecoder(input->streams[trackIndex]->codecpar);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    // Takes frames until the decoder asks for more input or reaches its end.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
            take(*frame);
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        // A packet the decoder refuses is skipped, and no frames are taken after it.
        if (packet->stream_index == trackIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0) drain();
        av_packet_unref(packet.get());
    }
    // A null packet starts draining, which gives back the frames the decoder still holds, such as
    // pictures delayed by reordering.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
}

} // namespace

std::vector<float> DecodedSound(const std::string& path, int trackIndex)
{
    InputPtr input = OpenInput(path, true);
    std::vector<float> heard;
    DecodeTrack(input.get(), trackIndex, [&](const AVFrame& frame) {
        // Only plane 0, the first channel, is kept; any other sample format throws.
        if (frame.format != AV_SAMPLE_FMT_FLTP) throw std::runtime_error("not planar float sound");
        const auto* samples = reinterpret_cast<const float*>(frame.extended_data[0]);
        heard.insert(heard.end(), samples, samples + frame.nb_samples);
    });
    return heard;
}

int DecodedPictureCount(const std::string& path, int trackIndex)
{
    // Edit lists are ignored here, so pictures before a file's start or after its end are counted
    // too.
    InputPtr input = OpenInput(path);
    int pictures = 0;
    DecodeTrack(input.get(), trackIndex, [&](const AVFrame&) { ++pictures; });
    return pictures;
}
