#pragma once

// FFmpeg handles and helpers shared by the kit's encoders and decoders (not
// part of the kit's interface).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "SoundFrames.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace testkit::ffmpeg {

struct ContextFree
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

[[noreturn]] inline void Fail(const std::string& what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
}

// A context for the named encoder or decoder; errors only on the log, so
// encoder chatter does not bury test output.
inline ContextPtr NewContext(const char* name, bool encoder)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (codec == nullptr) throw std::runtime_error(std::string("no FFmpeg codec ") + name);
    ContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw std::runtime_error("out of memory");
    return context;
}

inline void Open(AVCodecContext* context, AVDictionary** options = nullptr)
{
    if (const int error = avcodec_open2(context, context->codec, options); error < 0)
        Fail(std::string("cannot open ") + context->codec->name, error);
}

inline FramePtr NewFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::runtime_error("out of memory");
    return frame;
}

inline PacketPtr NewPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::runtime_error("out of memory");
    return packet;
}

// FFmpeg's name of the encoder and decoder of the options' codec.
inline const char* SoundCodecName(const SoundOptions& options)
{
    switch (options.codec) {
    case SoundCodec::ALaw:
        return "pcm_alaw";
    case SoundCodec::MuLaw:
        return "pcm_mulaw";
    case SoundCodec::G726:
        return options.g726Packing == G726Packing::MsbFirst ? "g726" : "g726le";
    case SoundCodec::Aac:
        return "aac";
    }
    throw std::invalid_argument("unknown sound codec");
}

// Sets rate and channel layout of a sound codec context.
inline void SetSoundFormat(AVCodecContext* context, int sampleRate, int channels)
{
    context->sample_rate = sampleRate;
    av_channel_layout_uninit(&context->ch_layout);
    av_channel_layout_default(&context->ch_layout, channels);
}

} // namespace testkit::ffmpeg
