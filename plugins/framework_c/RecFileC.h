#pragma once

// The reader base of the partner recorders' plug-ins: the home reader base
// (RecFile.h) with the simpler audio format rule of their generation.

#include "RecFile.h"

class CRecFileC : public CRecFile
{
public:
    // Sets rate, channels, bit depth and codec, the block align (channels x
    // bits / 8) and the frame size (8192 bytes for AAC, else 1280). The byte
    // rate keeps its value and any bit depth is taken. Answers the block
    // align.
    int SetWaveFormat(int audioCodec, int channels, int samplesPerSec, int bitsPerSample) override;
};
