#pragma once

// AAC through FAAD2. Frames carry ADTS headers unless the decoder is made
// headerless (raw AAC as MP4 recordings hold it). The PCM keeps the stream's
// own sample rate (SBR is not up-sampled) and channel count (one channel
// stays one; parametric stereo gives two), which GetOutputFormat tells;
// beyond two, each channel lies where the sound output takes its place
// (AVShow.h: 5.1 as left, right, centre, LFE, surround left, right), in the
// smallest of its layouts that has a place for each (3.0 as 5.1 with LFE
// and surround silent).

#include "ADEC.h"

#include <cstddef>

class CADECFaad final : public CADEC
{
public:
    // codecParam picks a headerless stream's sample rate: 2 -> 16000,
    // 4 -> 24000, any other -> 8000.
    CADECFaad(int codecParam, bool headerless) : CADEC(4, codecParam, headerless) {}
    ~CADECFaad() override;

    // 1, or 0 when FAAD2 cannot make a decoder.
    int Open() override;
    // 1 when a decoder was open, else 0.
    int Close() override;
    // Always 0; *ioCount tells the samples. The stream is set up on the first
    // frame that FAAD2 accepts; a frame that does not decode writes the
    // debugger line "NeAACDecDecode() failed" and yields nothing.
    int Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount) override;
    int GetInputFrameBytes() override { return 8192; }
    int GetOutputFrameBytes() override { return 1600; }
    bool GetOutputFormat(int* rate, int* channels) const override;

private:
    // The slots of the smallest output layout (m_mappedChannels) that
    // holds the decoder's channels at FAAD2's places; false when none does.
    bool MapChannels(const unsigned char* places, size_t channels);

    void* m_decoder = nullptr; // FAAD2's handle
    // Of the last frame mapped: the decoder's channel for each output slot
    // (-1: silence).
    static constexpr size_t kMaxMappedChannels = 8;
    int m_from[kMaxMappedChannels] = {};
    size_t m_mappedChannels = 0;
    bool m_initialised = false;
    // Of the last frame that decoded; 0 before the first.
    int m_outputRate = 0;
    int m_outputChannels = 0;
};
