/*
 * Turns interleaved 16-bit PCM into AAC LC packets with FFmpeg. Open builds the context, frame and
 * packet. Encode appends PCM to m_pending and calls SendFrame for each whole frame buffered.
 * SendFrame splits the samples into float planes, stamps pts and moves every packet the encoder
 * yields into m_ready, which NextFrame hands out oldest first. Flush sends the padded remainder
 * and then the null frame that drains the encoder. Close frees everything and drops buffered data;
 * Open calls it first, so a reopen starts empty.
 */
#include "AENCAac.h"

#include "CoreLog.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

// A non-positive rate falls back to 8000 Hz, and the channel count is clamped, so 0 becomes 1 and
// 6 becomes 2.
CAENCAac::CAENCAac(int sampleRate, int channels)
    : m_sampleRate(sampleRate > 0 ? sampleRate : 8000), m_channels(std::clamp(channels, 1, 2))
{
}

CAENCAac::~CAENCAac()
{
    Close();
}

void CAENCAac::Close()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_pending.clear();
    m_pendingStart = 0;
    m_ready.clear();
}

int CAENCAac::Open()
{
    Close();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return 0;
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_context == nullptr || m_frame == nullptr || m_packet == nullptr) {
        Close();
        return 0;
    }
    m_context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_context->sample_rate = m_sampleRate;
    av_channel_layout_default(&m_context->ch_layout, m_channels);
    // The bit rate is rate × channels × 2, kept within 16000..192000: 8000 Hz mono gives 16000,
    // 44100 Hz stereo 176400, and 48000 Hz stereo 192000.
    m_context->bit_rate = std::clamp<int64_t>(int64_t{m_sampleRate} * m_channels * 2, 16000, 192000);
    m_context->profile = FF_PROFILE_AAC_LOW;
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        GetCoreLog(1)->WriteStrInfoEx(1, "CAENCAac::Open Unable to initialize the encoder");
        Close();
        return 0;
    }
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = m_sampleRate;
    // frame_size is known only after avcodec_open2, so the frame's buffer is sized after the open.
    m_frame->nb_samples = m_context->frame_size;
    av_channel_layout_copy(&m_frame->ch_layout, &m_context->ch_layout);
    if (av_frame_get_buffer(m_frame, 0) < 0) {
        Close();
        return 0;
    }
    m_nextPts = 0;
    return 1;
}

int CAENCAac::GetFrameSamples() const
{
    return m_context != nullptr ? m_context->frame_size : 1024;
}

int CAENCAac::GetDelaySamples() const
{
    return m_context != nullptr ? m_context->initial_padding : 0;
}

int CAENCAac::Encode(const uint8_t* pcm, int length)
{
    if (m_context == nullptr || pcm == nullptr || length < 0) return 0;
    // What was encoded leaves the front in one move per call, not per frame.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingStart));
    m_pendingStart = 0;
    // An odd byte count drops its last byte: 7 bytes give 3 samples.
    const size_t samples = static_cast<size_t>(length) / sizeof(int16_t);
    const size_t old = m_pending.size();
    m_pending.resize(old + samples);
    std::memcpy(m_pending.data() + old, pcm, samples * sizeof(int16_t));
    const size_t frameSamples = static_cast<size_t>(m_context->frame_size) * m_channels;
    // With a frame_size of 1024 in stereo, every 2048 buffered samples make one frame; the rest
    // waits for the next call or for Flush.
    while (m_pending.size() - m_pendingStart >= frameSamples) {
        if (!SendFrame(false)) return 0;
    }
    return 1;
}

void CAENCAac::Flush()
{
    if (m_context == nullptr) return;
    // A partial remainder goes out zero-padded before the null frame.
    if (m_pending.size() > m_pendingStart) SendFrame(false);
    SendFrame(true);
}

bool CAENCAac::SendFrame(bool last)
{
    int sent = 0;
    if (last) {
        sent = avcodec_send_frame(m_context, nullptr);
    } else {
        const int frameSamples = m_context->frame_size;
        const int16_t* samples = m_pending.data() + m_pendingStart;
        const size_t take = std::min(m_pending.size() - m_pendingStart, static_cast<size_t>(frameSamples) * m_channels);
        if (av_frame_make_writable(m_frame) < 0) return false;
        for (int ch = 0; ch < m_channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(m_frame->data[ch]);
            for (int i = 0; i < frameSamples; ++i) {
                const size_t at = static_cast<size_t>(i) * m_channels + ch;
                // Positions past `take` are zero, which pads a short final frame; dividing by
                // 32768 maps -32768..32767 onto -1.0 up to just under 1.0.
                plane[i] = at < take ? samples[at] / 32768.0F : 0.0F;
            }
        }
        m_pendingStart += take;
        m_frame->pts = m_nextPts;
        // pts counts samples per channel and advances by a full frame, even for a padded one.
        m_nextPts += frameSamples;
        sent = avcodec_send_frame(m_context, m_frame);
    }
    // A failed end-of-stream send is not treated as an error; the packets that are ready are still
    // collected.
    if (sent < 0 && !last) {
        GetCoreLog(1)->WriteStrInfoEx(1, "CAENCAac::Encode Encoding aac failed");
        return false;
    }
    while (avcodec_receive_packet(m_context, m_packet) == 0) {
        m_ready.emplace_back(m_packet->data, m_packet->data + m_packet->size);
        av_packet_unref(m_packet);
    }
    return true;
}

bool CAENCAac::NextFrame(std::vector<uint8_t>& frame)
{
    if (m_ready.empty()) return false;
    frame = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}
