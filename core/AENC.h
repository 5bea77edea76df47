#pragma once

// Audio encoders of conversions: 16-bit interleaved PCM in, raw encoded
// frames (no transport header) out, one at a time. Used by one thread.

#include <cstdint>
#include <vector>

class CAENC
{
public:
    virtual ~CAENC() = default;
    CAENC(const CAENC&) = delete;
    CAENC& operator=(const CAENC&) = delete;

    // Prepares the codec: 1 ready, 0 not.
    virtual int Open() = 0;
    // Takes `length` bytes of PCM and encodes every whole frame they
    // complete. 1, or 0 when the encoder is not open or refuses the frame.
    virtual int Encode(const uint8_t* pcm, int length) = 0;
    // Encodes what is left (padded with silence) and drains the encoder.
    virtual void Flush() = 0;
    // The next encoded frame, oldest first; false when none is ready.
    virtual bool NextFrame(std::vector<uint8_t>& frame) = 0;
    // Samples per channel in one encoded frame.
    virtual int GetFrameSamples() const = 0;
    // Samples per channel a decoder puts before the first sample fed in
    // (the encoder's priming).
    virtual int GetDelaySamples() const = 0;

protected:
    CAENC() = default;
};
