#pragma once

// G.711 by table: audio codec 6 is A-law, 5 mu-law; one sample per input
// byte. Any other codec decodes nothing.

#include "ADEC.h"

class CADECG711 final : public CADEC
{
public:
    explicit CADECG711(int audioCodec) : CADEC(audioCodec, 0) {}

    // Needs no preparation; answers 0.
    int Open() override { return 0; }
    // Answers the samples written, as *ioCount.
    int Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount) override;
    int GetInputFrameBytes() override { return 88; }
    int GetOutputFrameBytes() override { return 1920; }
};
