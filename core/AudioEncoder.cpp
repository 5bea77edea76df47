/*
 * Holds at most one AAC encoder. Open makes it once, EncodeSome feeds PCM, NextFrame drains
 * encoded frames and Flush ends the stream. Without an encoder the calls answer 0 or false, and
 * GetFrameSamples answers 1024.
 */
#include "AudioEncoder.h"

#include "AENCAac.h"
#include "AVFileContract.h"

int CAudioEncoder::Open(int codec, int sampleRate, int channels)
{
    if (m_encoder) return 1;
    if (codec != AUDIO_CODEC_AAC) return 0;
    auto encoder = std::make_unique<CAENCAac>(sampleRate, channels);
    // A failed open drops the encoder, so a later Open can try again.
    if (encoder->Open() == 0) return 0;
    m_encoder = std::move(encoder);
    return 1;
}

int CAudioEncoder::EncodeSome(const uint8_t* pcm, int length)
{
    return m_encoder ? m_encoder->Encode(pcm, length) : 0;
}

bool CAudioEncoder::NextFrame(std::vector<uint8_t>& frame)
{
    return m_encoder && m_encoder->NextFrame(frame);
}

void CAudioEncoder::Flush()
{
    if (m_encoder) m_encoder->Flush();
}

int CAudioEncoder::GetFrameSamples() const
{
    return m_encoder ? m_encoder->GetFrameSamples() : 1024;
}

int CAudioEncoder::GetDelaySamples() const
{
    return m_encoder ? m_encoder->GetDelaySamples() : 0;
}
