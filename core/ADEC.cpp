/*
 * Builds and opens the decoder for a codec id, either from the id and its parameter alone or, for
 * a channel's first frame, from the id and the voice-engine frame length that frame's third byte
 * gives. Every decoder passes through Opened, which hands it out even when Open fails, so callers
 * get a decoder that yields no PCM rather than null. VoiceFramePieceBytes measures the
 * voice-engine pieces inside a frame.
 */
#include "ADEC.h"

#include "ADECFaad.h"
#include "ADECG711.h"
#include "ADECHis.h"
#include "AVFileContract.h"

#include <utility>

namespace {

std::unique_ptr<CADEC> Opened(std::unique_ptr<CADEC> decoder)
{
    // A decoder that cannot be opened is still handed out: it yields no PCM.
    if (decoder) decoder->Open();
    return decoder;
}

} // namespace

bool IsDecodedAudioCodec(int audioCodec)
{
    // Ids above 9 are never decoded; linear PCM (-1) counts as decoded but gets no decoder here.
    constexpr int kLastVoiceCodec = 9;
    return audioCodec >= AUDIO_CODEC_LINEAR_PCM && audioCodec <= kLastVoiceCodec;
}

std::unique_ptr<CADEC> CreateAudioDecoderByCodec(int audioCodec, int codecParam, int headerless)
{
    // Sound of an unknown codec is never decoded as another.
    if (!IsDecodedAudioCodec(audioCodec) || audioCodec == AUDIO_CODEC_LINEAR_PCM) return nullptr;
    switch (audioCodec) {
    case AUDIO_CODEC_AAC:
        return Opened(std::make_unique<CADECFaad>(codecParam, headerless != 0));
    case 5:
    case 6:
        return Opened(std::make_unique<CADECG711>(audioCodec));
    default:
        return Opened(std::make_unique<CADECHis>(audioCodec, codecParam));
    }
}

std::unique_ptr<CADEC> CreateAudioDecoderFromFrame(int audioCodec, const uint8_t* firstFrame, int length,
                                                   int headerless)
{
    // The voice-engine frame length the third byte tells; 0 when there is none.
    const int voiceLength = firstFrame != nullptr && length >= 3 ? firstFrame[2] * 2 + 4 : 0;
    const bool aacHeaderless = headerless != 0;
    std::unique_ptr<CADEC> decoder;
    switch (audioCodec) {
    case AUDIO_CODEC_DEFAULT:
        // A third byte of 42 gives 42*2+4 = 88 and of 50 gives 104; any other length falls back to
        // AAC with parameter 3.
        if (voiceLength == 88 || voiceLength == 168)
            decoder = std::make_unique<CADECHis>(1, 1);
        else if (voiceLength == 104 || voiceLength == 204)
            decoder = std::make_unique<CADECHis>(AUDIO_CODEC_G726, 1);
        else
            decoder = std::make_unique<CADECFaad>(3, aacHeaderless);
        break;
    case 1:
        decoder = std::make_unique<CADECHis>(1, 1);
        break;
    case AUDIO_CODEC_G726:
        decoder = std::make_unique<CADECHis>(AUDIO_CODEC_G726, voiceLength == 104 ? 1 : 2);
        break;
    case AUDIO_CODEC_DAX_VOICE:
        decoder = std::make_unique<CADECHis>(AUDIO_CODEC_DAX_VOICE, 5);
        break;
    case AUDIO_CODEC_AAC:
        decoder = std::make_unique<CADECFaad>(2, aacHeaderless);
        break;
    default:
        break;
    }
    // Unknown codecs leave the decoder null, which Opened passes through unchanged.
    return Opened(std::move(decoder));
}

int VoiceFramePieceBytes(const uint8_t* frame, int length)
{
    constexpr int kVoiceHeadBytes = 4;
    if (frame == nullptr || length < kVoiceHeadBytes || frame[0] != 0x00 || frame[1] != 0x01) return 0;
    // The third and fourth bytes are a little-endian count of 2-byte units after the head: bytes
    // 00 01 28 00 give 40*2+4 = 84.
    const int piece = (frame[3] << 8 | frame[2]) * 2 + kVoiceHeadBytes;
    if (piece <= length) return piece;
    return frame[2] != 0 && frame[2] <= length ? frame[2] : length;
}
