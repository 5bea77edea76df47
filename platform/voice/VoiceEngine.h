#pragma once

// The voice engine: decodes the voice frames of recorders into 16-bit linear
// PCM (8000 Hz mono) over a state block that the caller owns. A block is used
// by one thread at a time; the engine itself keeps no state.
//
// A voice frame is the head 00 01, the payload's length in 16-bit words
// (little-endian), then the payload. Input that does not begin with 00 01 is
// decoded as one payload as it stands.
//
// Modes, and the bytes of state block each needs:
//   1      G.711 A-law                                                  8
//   2      G.711 mu-law (zero codes as G711.h says)                     8
//   3      IMA ADPCM blocks: the first sample (int16, little-endian),
//          the step index (0..88), a reserved byte, then 4-bit codes
//          with the first in the low nibble; the first sample is
//          decoded too, so a payload of n bytes gives 2n - 7 samples    16
//   35     IMA ADPCM codes alone, the decoder's state carried on from
//          frame to frame                                               16
//   4..7   G.726 at 16, 24, 32, 40 kbit/s, first code in the top bits  128
//   36..39 G.726 at 16, 24, 32, 40 kbit/s, first code in the bottom
//          bits (RFC 3551)                                             128

#include "VoiceExport.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kVoiceStateBytesG711 = 8;
inline constexpr size_t kVoiceStateBytesAdpcm = 16;
inline constexpr size_t kVoiceStateBytesG726 = 128;

// Makes `state` ready for `mode`, from the start of a stream. The block must
// be zeroed before its first reset and be as large as the mode needs; a reset
// releases what an earlier reset of the same block took. 0 done; -1 for a
// null block, an unknown mode or a decoder that cannot be made (the block is
// then not ready).
VOICE_API int HI_VOICE_DecReset(void* state, int mode);

// Decodes one voice frame of `length` bytes at `frame`; bytes after the frame
// are ignored. *samples carries, on entry, the room at `out` in 16-bit
// samples and, on return, the samples written (native byte order; `out` needs
// no alignment); a frame that decodes to more is cut to the room. 0 done; -1
// when the block is not ready, the head claims more bytes than `length`, or
// the payload does not fit the mode (nothing is then written).
VOICE_API int HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int length, uint8_t* out,
                                   uint16_t* samples);

// Releases what the block holds; it is not ready again until the next reset.
// A zeroed block is left as it is.
VOICE_API void HI_VOICE_DecFree(void* state);
