#pragma once

// The conversion's front to the audio decoders: picks a decoder for the
// source's audio codec and cuts voice-engine framed audio into its frames.
// Used by one thread at a time.

#include "ADEC.h"

class CAudioDecoder
{
public:
    CAudioDecoder() = default;
    virtual ~CAudioDecoder() = default;
    CAudioDecoder(const CAudioDecoder&) = delete;
    CAudioDecoder& operator=(const CAudioDecoder&) = delete;

    // Makes and opens the decoder for the codec unless one exists; 0.
    int Open(int audioCodec, int codecParam);
    // Decodes one audio frame into `out`, which has room for outRoom bytes;
    // *outBytes receives the PCM bytes written (0 without a decoder). A frame
    // that begins 00 01 holds consecutive voice-engine frames, each decoded
    // after the PCM of the ones before it until the room is used up. 0.
    int Decode(const uint8_t* frame, int length, uint8_t* out, int outRoom, int* outBytes);
    // Non-zero when a decoder exists and the codec is AAC, which the MP4
    // output passes on undecoded.
    int IsAAC() const;

private:
    std::unique_ptr<CADEC> m_decoder;
    int m_audioCodec = 0;
};
