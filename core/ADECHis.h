#pragma once

// G.711, G.726 and ADPCM through the voice engine. The engine's mode follows
// from the audio codec and codec parameter; its state lives in this object.

#include "ADEC.h"
#include "VoiceEngine.h"

#include <array>

class CADECHis final : public CADEC
{
public:
    CADECHis(int audioCodec, int codecParam) : CADEC(audioCodec, codecParam) {}
    ~CADECHis() override;

    // Resets the engine in the codec's mode: 1 done, 0 when the codec has no
    // mode or the engine refuses (the decoder then decodes nothing).
    int Open() override;
    // Releases the engine's state; answers 0.
    int Close() override;
    // Decodes exactly one voice frame (see VoiceEngine.h): 1 done, 0 when the
    // engine was not reset or refuses the frame (nothing written).
    int Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount) override;
    int GetInputFrameBytes() override { return 88; }
    int GetOutputFrameBytes() override { return 1600; }

private:
    uint8_t* StateBlock(int mode);

    // The block the current mode uses; null when Open found no mode.
    uint8_t* m_state = nullptr;
    // The engine's state blocks, zeroed at construction; one is used per mode.
    std::array<uint8_t, kVoiceStateBytesG711> m_g711State{};
    std::array<uint8_t, kVoiceStateBytesG726> m_g726State{};
    std::array<uint8_t, kVoiceStateBytesAdpcm> m_adpcmState{};
};
