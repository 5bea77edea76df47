/*
 * Wraps one audio decoder chosen by codec. Open creates it once and keeps it. Decode turns a frame
 * into PCM in the caller's buffer, either whole or in the fixed-size voice-engine pieces that
 * VoiceFramePieceBytes reports.
 */
#include "AudioDecoder.h"

#include "AVFileContract.h"

#include <algorithm>
#include <cstdint>

int CAudioDecoder::Open(int audioCodec, int codecParam)
{
    // A second Open keeps the first decoder and its codec, so IsAAC still answers for the first
    // codec.
    if (m_decoder) return 0;
    m_audioCodec = audioCodec;
    m_decoder = CreateAudioDecoderByCodec(audioCodec, codecParam, 0);
    return 0;
}

int CAudioDecoder::Decode(const uint8_t* frame, int length, uint8_t* out, int outRoom, int* outBytes)
{
    *outBytes = 0;
    if (!m_decoder || frame == nullptr || out == nullptr || length <= 0 || outRoom <= 0) return 0;
    const size_t room = static_cast<size_t>(outRoom);
    size_t written = 0;
    auto decode = [&](const uint8_t* piece, int pieceLength) {
        // The room given is the bytes left, capped at 65535. The count that comes back is taken as
        // 16-bit samples, so written grows by twice it.
        auto count = static_cast<uint16_t>(std::min<size_t>(room - written, UINT16_MAX));
        m_decoder->Decode(piece, pieceLength, out + written, &count);
        written += size_t{count} * sizeof(int16_t);
    };

    const int pieceLength = VoiceFramePieceBytes(frame, length);
    if (pieceLength == 0) {
        decode(frame, length);
    } else {
        // The loop stops when a whole piece no longer fits in the frame or less than one sample of
        // room is left, and trailing bytes are dropped. With 96 bytes and 32-byte pieces, calls
        // start at 0, 32 and 64.
        for (int at = 0; length - at >= pieceLength && room - written >= sizeof(int16_t); at += pieceLength)
            decode(frame + at, pieceLength);
    }
    *outBytes = static_cast<int>(written);
    return 0;
}

int CAudioDecoder::IsAAC() const
{
    return m_decoder && m_audioCodec == AUDIO_CODEC_AAC ? 1 : 0;
}
