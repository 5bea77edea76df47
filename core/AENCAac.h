#pragma once

// AAC LC through FFmpeg's native encoder at the source's own sample rate and
// channel count (1 or 2).

#include "AENC.h"

#include <cstddef>
#include <deque>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

class CAENCAac : public CAENC
{
public:
    CAENCAac(int sampleRate, int channels);
    ~CAENCAac() override;

    int Open() override;
    int Encode(const uint8_t* pcm, int length) override;
    void Flush() override;
    bool NextFrame(std::vector<uint8_t>& frame) override;
    int GetFrameSamples() const override;
    int GetDelaySamples() const override;

private:
    void Close();
    // Sends one frame of `m_pending` (null: the end) and takes what comes out.
    bool SendFrame(bool last);

    const int m_sampleRate;
    const int m_channels;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<int16_t> m_pending; // interleaved samples; those from m_pendingStart on are not yet encoded
    size_t m_pendingStart = 0;
    std::deque<std::vector<uint8_t>> m_ready;
    int64_t m_nextPts = 0;
};
