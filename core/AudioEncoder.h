#pragma once

// The conversion's front to the audio encoders: made once for the output's
// codec, rate and channels. Used by one thread at a time.

#include "AENC.h"

#include <memory>

class CAudioEncoder
{
public:
    CAudioEncoder() = default;
    virtual ~CAudioEncoder() = default;
    CAudioEncoder(const CAudioEncoder&) = delete;
    CAudioEncoder& operator=(const CAudioEncoder&) = delete;

    // Only once: AAC (AudioCodecId 4) at the rate and channel count; 1 open,
    // 0 for another codec or when the encoder cannot open.
    int Open(int codec, int sampleRate, int channels);
    // Feeds PCM; 1 when taken.
    int EncodeSome(const uint8_t* pcm, int length);
    // The next encoded frame; false when none is ready.
    bool NextFrame(std::vector<uint8_t>& frame);
    // Encodes the rest at the end of the output.
    void Flush();
    int GetFrameSamples() const;
    // The encoder's priming, in samples per channel (0 when not open).
    int GetDelaySamples() const;
    bool IsOpen() const { return m_encoder != nullptr; }

private:
    std::unique_ptr<CAENC> m_encoder;
};
