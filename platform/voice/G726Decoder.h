#pragma once

// G.726 through FFmpeg's decoders ("g726": first code in the top bits of a
// byte; "g726le": first code in the bottom bits, the RFC 3551 packing), 8000
// Hz mono.

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace voice {

// Kept by value inside the caller's state block.
struct G726Handles
{
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

// Opens a decoder of `bits` (2 to 5) bits per code. False, with nothing held,
// when FFmpeg cannot make it.
bool OpenG726(G726Handles& handles, int bits, bool lowBitsFirst);
void FreeG726(G726Handles& handles);

// Decodes `length` payload bytes, carrying the decoder's state on from the
// previous call, and stores the first `room` samples at `out`. Answers the
// samples stored, or -1 when FFmpeg refuses the data.
int DecodeG726(const G726Handles& handles, const uint8_t* payload, size_t length, uint8_t* out, size_t room);

} // namespace voice
