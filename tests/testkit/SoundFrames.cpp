/*
 * Produces test sound. MakeTone builds an interleaved sine, and EncodeSound validates the options,
 * encodes that tone with the matching FFmpeg encoder and splits the output into MediaFrames with
 * microsecond timestamps. Each AAC packet gets its own ADTS header. G.711 and G.726 output is
 * joined and cut into equal frames whose total must match exactly.
 */
#include "SoundFrames.h"

#include "FfmpegSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace testkit {

using namespace ffmpeg;

namespace {

constexpr int kAacFrameSamples = 1024;
constexpr std::array<int, 13> kAdtsRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};

int G726Bits(const SoundOptions& o)
{
    // Bits per coded sample: 16000 b/s gives 2, 40000 gives 5.
    return o.g726BitRate / 8000;
}

void Validate(const SoundOptions& o, int frameCount)
{
    // toneHz must stay under half the sample rate: at 8000 Hz, 3999 passes and 4000 fails.
    if (frameCount < 0 || o.amplitude < 0 || o.amplitude > 1 || o.toneHz <= 0 || o.toneHz * 2 >= o.sampleRate)
        throw std::invalid_argument("bad tone");
    if (o.codec == SoundCodec::Aac) {
        if (std::find(kAdtsRates.begin(), kAdtsRates.end(), o.sampleRate) == kAdtsRates.end() ||
            o.channels < 1 || o.channels > 2 || o.aacBitRate < 0)
            throw std::invalid_argument("AAC options out of range");
        return;
    }
    if (o.sampleRate != 8000 || o.channels != 1 || o.samplesPerFrame < 1)
        throw std::invalid_argument("G.711 and G.726 take 8000 Hz mono");
    // Each frame must end on a byte boundary: 160 samples at 3 bits make 480 bits, which is 60
    // bytes, but 161 samples would not.
    if (o.codec == SoundCodec::G726 && (o.g726BitRate % 8000 != 0 || G726Bits(o) < 2 || G726Bits(o) > 5 ||
                                        o.samplesPerFrame * G726Bits(o) % 8 != 0))
        throw std::invalid_argument("G.726 options out of range");
}

// Fills a frame of the encoder's sample format from interleaved samples.
void FillFrame(AVFrame* frame, std::span<const int16_t> pcm, int channels)
{
    const size_t samples = static_cast<size_t>(frame->nb_samples);
    // S16 takes the interleaved samples as they are. FLTP has one float plane per channel, so
    // samples are de-interleaved and scaled into [-1, 1).
    if (frame->format == AV_SAMPLE_FMT_S16) {
        std::copy(pcm.begin(), pcm.end(), reinterpret_cast<int16_t*>(frame->data[0]));
    } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
        for (int ch = 0; ch < channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->data[ch]);
            for (size_t i = 0; i < samples; ++i)
                plane[i] =
                    static_cast<float>(pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)]) /
                    32768.0f;
        }
    } else {
        throw std::runtime_error("unexpected encoder sample format");
    }
}

// Every packet the opened encoder gives for the samples, the tail included.
std::vector<Bytes> EncodePackets(AVCodecContext* c, std::span<const int16_t> pcm, int channels)
{
    std::vector<Bytes> packets;
    PacketPtr packet = NewPacket();
    auto drain = [&] {
        for (;;) {
            const int received = avcodec_receive_packet(c, packet.get());
            // EAGAIN means the encoder wants more input and EOF that the flush is complete; either
            // ends this drain.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) Fail("encoding failed", received);
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    // A context that reports no frame size gets chunks of 1024 samples; the last chunk may be
    // shorter.
    const size_t chunk = static_cast<size_t>(c->frame_size > 0 ? c->frame_size : 1024);
    const size_t total = pcm.size() / static_cast<size_t>(channels);
    FramePtr frame = NewFrame();
    for (size_t at = 0; at < total; at += chunk) {
        const size_t n = std::min(chunk, total - at);
        av_frame_unref(frame.get());
        frame->nb_samples = static_cast<int>(n);
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        if (const int error = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout); error < 0)
            Fail("no channel layout", error);
        if (const int error = av_frame_get_buffer(frame.get(), 0); error < 0) Fail("no sound buffer", error);
        FillFrame(frame.get(),
                  pcm.subspan(at * static_cast<size_t>(channels), n * static_cast<size_t>(channels)),
                  channels);
        frame->pts = static_cast<int64_t>(at);
        if (const int error = avcodec_send_frame(c, frame.get()); error < 0) Fail("encoding failed", error);
        drain();
    }
    // A null frame starts the flush; the final drain collects packets the encoder held back, such
    // as AAC's trailing ones.
    if (const int error = avcodec_send_frame(c, nullptr); error < 0) Fail("encoding failed", error);
    drain();
    return packets;
}

// The 7-byte ADTS header (MPEG-4, no CRC, one raw data block) for a payload,
// from the encoder's AudioSpecificConfig.
Bytes AdtsHeader(const AVCodecContext* c, size_t payloadSize)
{
    if (c->extradata == nullptr || c->extradata_size < 2)
        throw std::runtime_error("AAC encoder gave no config");
    const int objectType = c->extradata[0] >> 3;
    // The config packs 5 bits of object type and 4 bits of rate index across its first two bytes.
    // For example, 0x12 0x10 gives type 2, rate index 4 and channel configuration 2.
    const int rateIndex = ((c->extradata[0] & 0x07) << 1) | (c->extradata[1] >> 7);
    const int channelConfig = (c->extradata[1] >> 3) & 0x0F;
    const size_t length = payloadSize + 7;
    // ADTS keeps object type minus 1 in two bits, so only types 1 to 4 fit. It keeps the frame
    // length, header included, in 13 bits, so the length must be under 8192.
    if (objectType < 1 || objectType > 4 || length >= (1u << 13))
        throw std::runtime_error("frame unfit for ADTS");
    // The header holds the sync word and the MPEG-4/no-CRC bits, then profile, rate index and
    // channel configuration. The 13-bit length is split over three bytes, followed by buffer
    // fullness all ones and one raw data block.
    return {0xFF,
            0xF1,
            static_cast<uint8_t>(((objectType - 1) << 6) | (rateIndex << 2) | (channelConfig >> 2)),
            static_cast<uint8_t>(((channelConfig & 3) << 6) | (length >> 11)),
            static_cast<uint8_t>(length >> 3),
            static_cast<uint8_t>(((length & 7) << 5) | 0x1F),
            0xFC};
}

int DefaultAacBitRate(const SoundOptions& o)
{
    // 8000 Hz mono gives 32000 b/s; 48000 Hz stereo is capped at 64000 per channel, 128000 in all.
    return o.channels * std::min(64000, o.sampleRate * 4);
}

} // namespace

std::vector<int16_t> MakeTone(int sampleRate, int channels, double hz, double amplitude,
                              size_t samplesPerChannel)
{
    std::vector<int16_t> pcm;
    pcm.reserve(samplesPerChannel * static_cast<size_t>(channels));
    for (size_t i = 0; i < samplesPerChannel; ++i) {
        const double value =
            amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * double(i) / sampleRate);
        // Every channel gets the same sample, so each value repeats once per channel.
        pcm.insert(pcm.end(), static_cast<size_t>(channels), static_cast<int16_t>(std::lround(value)));
    }
    return pcm;
}

Bytes VoiceFrame(std::span<const uint8_t> payload)
{
    // The head counts the payload in 16-bit words, so the length must be even and the count must
    // fit 16 bits.
    if (payload.size() % 2 != 0 || payload.size() / 2 > 0xFFFF)
        throw std::invalid_argument("voice payload of odd or too large length");
    // The head is 0x00 0x01, then the word count little-endian: a 320-byte payload gives 00 01 A0
    // 00.
    Bytes frame = {0x00, 0x01};
    Append16(frame, static_cast<uint16_t>(payload.size() / 2));
    AppendBytes(frame, payload);
    return frame;
}

SoundClip EncodeSound(const SoundOptions& options, int frameCount)
{
    Validate(options, frameCount);
    const bool aac = options.codec == SoundCodec::Aac;
    const int frameSamples = aac ? kAacFrameSamples : options.samplesPerFrame;
    SoundClip clip;
    clip.pcm = MakeTone(options.sampleRate, options.channels, options.toneHz, options.amplitude,
                        static_cast<size_t>(frameCount) * static_cast<size_t>(frameSamples));

    ContextPtr context = NewContext(SoundCodecName(options), true);
    AVCodecContext* c = context.get();
    SetSoundFormat(c, options.sampleRate, options.channels);
    // Samples serve as the time unit, the same base as the pts EncodePackets sets.
    c->time_base = {1, options.sampleRate};
    if (aac) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->profile = FF_PROFILE_AAC_LOW;
        c->bit_rate = options.aacBitRate > 0 ? options.aacBitRate : DefaultAacBitRate(options);
    } else {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        if (options.codec == SoundCodec::G726) c->bit_rate = options.g726BitRate;
    }
    Open(c);
    const std::vector<Bytes> packets = EncodePackets(c, clip.pcm, options.channels);

    // Frame index to microseconds, rounded to nearest by av_rescale. At 8000 Hz with 160-sample
    // frames, frame 3 is at 60000; in 44100 Hz AAC, frame 1 is at 23220.
    auto ptsOf = [&](int index) {
        return av_rescale(int64_t{index} * frameSamples, 1000000, options.sampleRate);
    };
    if (aac) {
        // The priming adds packets at the end; the first frameCount cover the tone.
        if (packets.size() < static_cast<size_t>(frameCount))
            throw std::runtime_error("AAC encoder gave too few frames");
        // The number of priming samples the encoder reports at the start of its output.
        clip.delay = c->initial_padding;
        for (int i = 0; i < frameCount; ++i) {
            const Bytes& payload = packets[static_cast<size_t>(i)];
            MediaFrame frame{AdtsHeader(c, payload.size()), true, ptsOf(i)};
            AppendBytes(frame.bytes, payload);
            clip.frames.push_back(std::move(frame));
        }
        return clip;
    }

    // G.711 and G.726 are continuous streams: cut them at the frame size.
    Bytes stream;
    for (const Bytes& packet : packets)
        AppendBytes(stream, packet);
    const int bits = options.codec == SoundCodec::G726 ? G726Bits(options) : 8;
    // G.711 uses 8 bits a sample; G.726 at 32000 b/s with 160 samples gives 80 bytes a frame.
    const size_t frameBytes = static_cast<size_t>(frameSamples * bits / 8);
    // The stream must hold exactly frameCount frames of bytes, or the cut frames would not line up
    // with the tone.
    if (stream.size() != frameBytes * static_cast<size_t>(frameCount))
        throw std::runtime_error("sound encoder gave an unexpected stream length");
    for (int i = 0; i < frameCount; ++i) {
        const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(frameBytes * static_cast<size_t>(i));
        clip.frames.push_back(
            {Bytes(begin, begin + static_cast<std::ptrdiff_t>(frameBytes)), true, ptsOf(i)});
    }
    return clip;
}

} // namespace testkit
