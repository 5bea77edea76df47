/*
 * Wraps an FFmpeg G.726 decoder. OpenG726 allocates and opens the context, packet and frame into
 * the caller's G726Handles; DecodeG726 feeds one payload and drains every frame it yields;
 * FreeG726 releases all three. The decoder's prediction state lives inside the context, so every
 * decode of one stream must pass the same handles.
 */
#include "G726Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

namespace voice {

bool OpenG726(G726Handles& handles, int bits, bool lowBitsFirst)
{
    const AVCodec* codec =
        avcodec_find_decoder(lowBitsFirst ? AV_CODEC_ID_ADPCM_G726LE : AV_CODEC_ID_ADPCM_G726);
    if (codec == nullptr) return false;
    handles.context = avcodec_alloc_context3(codec);
    handles.packet = av_packet_alloc();
    handles.frame = av_frame_alloc();
    if (handles.context != nullptr && handles.packet != nullptr && handles.frame != nullptr) {
        handles.context->sample_rate = 8000;
        av_channel_layout_default(&handles.context->ch_layout, 1);
        handles.context->bits_per_coded_sample = bits;
        if (avcodec_open2(handles.context, codec, nullptr) == 0) return true;
    }
    // Any of the three may still be null here; the FFmpeg free functions accept that and null the
    // pointers, which leaves the handles empty.
    FreeG726(handles);
    return false;
}

void FreeG726(G726Handles& handles)
{
    avcodec_free_context(&handles.context);
    av_packet_free(&handles.packet);
    av_frame_free(&handles.frame);
}

int DecodeG726(const G726Handles& handles, const uint8_t* payload, size_t length, uint8_t* out, size_t room)
{
    // An empty packet would end the stream.
    if (length == 0) return 0;
    if (length > INT_MAX) return -1;
    // The packet only borrows the payload: FFmpeg copies data that it does
    // not own into a padded buffer of its own.
    handles.packet->data = const_cast<uint8_t*>(payload);
    handles.packet->size = static_cast<int>(length);
    const int sent = avcodec_send_packet(handles.context, handles.packet);
    av_packet_unref(handles.packet);
    if (sent < 0) return -1;
    size_t stored = 0;
    while (avcodec_receive_frame(handles.context, handles.frame) == 0) {
        // Frames past the room are still received, so the decoder is drained, but their samples
        // are dropped; stored never passes room, so room - stored cannot wrap.
        const size_t count = std::min(static_cast<size_t>(handles.frame->nb_samples), room - stored);
        std::memcpy(out + stored * sizeof(int16_t), handles.frame->data[0], count * sizeof(int16_t));
        stored += count;
        av_frame_unref(handles.frame);
    }
    return static_cast<int>(stored);
}

} // namespace voice
