/*
 * Decodes encoded frames back with FFmpeg and measures them. DecodeAll sends each frame as a
 * packet, then the end-of-stream marker, and passes every decoded frame to a callback. The video
 * callback keeps size, key flag and unpadded luma, and the sound callback converts samples to
 * interleaved int16. FitTone fits a sine of known frequency by least squares.
 */
#include "MediaCheck.h"

#include "FfmpegSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace testkit {

using namespace ffmpeg;

namespace {

// Feeds every frame and the end of stream to an opened decoder and hands each
// decoded frame to `take`.
void DecodeAll(AVCodecContext* c, std::span<const MediaFrame> frames,
               const std::function<void(const AVFrame&)>& take)
{
    PacketPtr packet = NewPacket();
    FramePtr decoded = NewFrame();
    // Pulls frames until the decoder wants more input or has ended. It runs after each packet and
    // again after the flush, so buffered pictures are not lost.
    auto drain = [&] {
        while (avcodec_receive_frame(c, decoded.get()) == 0) {
            take(*decoded);
            av_frame_unref(decoded.get());
        }
    };
    for (const MediaFrame& frame : frames) {
        if (av_new_packet(packet.get(), static_cast<int>(frame.bytes.size())) < 0)
            throw std::runtime_error("out of memory");
        std::copy(frame.bytes.begin(), frame.bytes.end(), packet->data);
        avcodec_send_packet(c, packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet flushes the decoder; the drain that follows returns the frames it still held,
    // such as reordered pictures.
    avcodec_send_packet(c, nullptr);
    drain();
}

int16_t SampleAt(const AVFrame& frame, int channel, int index)
{
    const int channels = frame.ch_layout.nb_channels;
    switch (frame.format) {
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(frame.data[0])[index * channels + channel];
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const int16_t*>(frame.data[channel])[index];
    case AV_SAMPLE_FMT_FLTP: {
        const float value = reinterpret_cast<const float*>(frame.data[channel])[index];
        // Float samples in [-1, 1] scale back by 32768; 1.0 would give 32768, so the clamp caps it
        // at 32767.
        return static_cast<int16_t>(std::lround(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
    }
    default:
        throw std::runtime_error("unexpected decoder sample format");
    }
}

} // namespace

std::vector<DecodedPicture> DecodeVideo(VideoCodec codec, std::span<const MediaFrame> frames)
{
    ContextPtr context = NewContext(codec == VideoCodec::H264 ? "h264" : "hevc", false);
    context->thread_count = 1;
    Open(context.get());
    std::vector<DecodedPicture> pictures;
    DecodeAll(context.get(), frames, [&](const AVFrame& frame) {
        DecodedPicture picture{frame.width, frame.height, frame.key_frame != 0, {}};
        for (int y = 0; y < frame.height; ++y) {
            // linesize may exceed width; copying only width bytes per row drops the padding.
            const uint8_t* row = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
            picture.luma.insert(picture.luma.end(), row, row + frame.width);
        }
        pictures.push_back(std::move(picture));
    });
    return pictures;
}

std::vector<int16_t> DecodeSound(const SoundOptions& options, std::span<const MediaFrame> frames)
{
    ContextPtr context = NewContext(SoundCodecName(options), false);
    // AAC takes its rate and channels from the ADTS headers. The other codecs carry no header, so
    // the context must be told.
    if (options.codec != SoundCodec::Aac) SetSoundFormat(context.get(), options.sampleRate, options.channels);
    // FFmpeg's G.726 decoder takes bits per sample: 32000 b/s gives 4.
    if (options.codec == SoundCodec::G726) context->bits_per_coded_sample = options.g726BitRate / 8000;
    Open(context.get());
    std::vector<int16_t> pcm;
    DecodeAll(context.get(), frames, [&](const AVFrame& frame) {
        for (int i = 0; i < frame.nb_samples; ++i)
            for (int ch = 0; ch < frame.ch_layout.nb_channels; ++ch)
                pcm.push_back(SampleAt(frame, ch, i));
    });
    return pcm;
}

ToneFit FitTone(std::span<const int16_t> pcm, int channels, int channel, int sampleRate, double hz)
{
    // Solve for a, b in x ~ a sin + b cos (normal equations of the 2x2 fit).
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += static_cast<size_t>(channels)) {
        const double phase =
            2 * std::numbers::pi * hz * double(i / static_cast<size_t>(channels)) / sampleRate;
        const double s = std::sin(phase), c = std::cos(phase), x = pcm[i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x * s;
        xc += x * c;
        xx += x * x;
    }
    const double det = ss * cc - sc * sc;
    // No samples or pure silence leave nothing to fit, and both fields stay 0.
    if (det <= 0 || xx <= 0) return {};
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    // share is the fitted sine's energy over the total. A pure tone of amplitude A gives a=A, b=0,
    // share 1 and amplitude A.
    return {(a * xs + b * xc) / xx, std::hypot(a, b)};
}

} // namespace testkit
