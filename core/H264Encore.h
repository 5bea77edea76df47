#pragma once

// The H.264 encoder of merged conversions: composed planar YUV 4:2:0
// pictures in, one Annex-B access unit out per picture (libx264 through
// FFmpeg, "preset" "slow", "tune" "zerolatency": no delay, no B-frames, the
// parameter sets in-band on every key frame). Used by one thread at a time.

#include <cstdint>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

class CH264Encore
{
public:
    CH264Encore() = default;
    virtual ~CH264Encore();
    CH264Encore(const CH264Encore&) = delete;
    CH264Encore& operator=(const CH264Encore&) = delete;

    // Opens the encoder for pictures of width x height (even) composed of
    // `tiles` cells; the bit rate follows the pixels per cell. Only once. 1
    // open; 0 when there is no encoder or it refuses to open.
    int Open(int width, int height, int tiles);
    // Encodes the picture at `picture` (Y, then U at width x height, V a
    // quarter of that further). When a unit came out, its bytes go to `out`
    // (at most outRoom; a larger unit is dropped), *length and *key are set;
    // else *length is 0. 1, or 0 when the encoder is not open.
    int Encode(const uint8_t* picture, uint8_t* out, int outRoom, int* key, int* length);
    void Close();

private:
    // Set by Open, freed by Close.
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_nextPts = 0;
};
