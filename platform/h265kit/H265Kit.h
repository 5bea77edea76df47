#pragma once

// The H.265 decoder kit: whole Annex-B access units in (start codes in front
// of every unit), planar YUV 4:2:0 8-bit pictures out in display order. A
// decoder is used by one thread at a time; different decoders are
// independent. Every function answers 0 (H265KIT_OK) or a negative error.

#include "H265KitExport.h"

#include <cstdint>

enum : int
{
    H265KIT_OK = 0,
    H265KIT_ERR_PARAM = -1,   // a null or out-of-range argument
    H265KIT_ERR_MEMORY = -2,  // the decoder could not be made
    H265KIT_ERR_STREAM = -3,  // the access unit did not decode: damaged, or no Annex-B H.265
    H265KIT_ERR_PICTURE = -4, // a picture larger than the decoder's limit, or not 8-bit 4:2:0
};

// Called with the kit's messages (level 1 errors, 2 traces) on the thread
// that called the kit; the text lives during the call only.
using H265KIT_LogFn = void (*)(int level, const char* text, void* user);

struct H265KIT_CreateParams
{
    int channel = 0;             // named in the log lines
    int maxWidth = 0;            // largest picture handed out, 16..8192 each; larger
    int maxHeight = 0;           //   pictures are refused
    int threads = 0;             // worker threads, 0..16; 0 decodes on the caller's thread
    H265KIT_LogFn log = nullptr; // null: nothing is logged
    void* logUser = nullptr;
};

struct H265KIT_Handle_;
using H265KIT_Handle = H265KIT_Handle_*;

struct H265KIT_Input
{
    const std::uint8_t* data = nullptr;
    int length = 0;
    std::int64_t timestamp = 0; // carried to the picture made from this unit
};

// Output kinds.
enum : int
{
    H265KIT_PICTURE = 0, // a picture ready for display
    H265KIT_NONE = 1,    // nothing to show yet
};

// Picture frame types.
enum : int
{
    H265KIT_FRAME_KEY = 0, // a random-access picture
    H265KIT_FRAME_OTHER = 1,
};

// The planes belong to the decoder and stay valid until its next decode or
// its deletion. They hold exactly width x height luma samples (chroma half
// that each way, rounded up): nothing beyond may be read.
struct H265KIT_Output
{
    int kind = H265KIT_NONE;
    int frameType = H265KIT_FRAME_OTHER;
    int width = 0;
    int height = 0;
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
    std::int64_t timestamp = 0;
};

H265KIT_API int H265KIT_Create(const H265KIT_CreateParams* params, H265KIT_Handle* decoder);
// Decodes one access unit and fills *output (kind H265KIT_NONE when no
// picture is due). A stream error still consumes the unit: the decoder goes
// on with the next one, which should be a key frame. At most one picture is
// handed out per call; when the decoder holds more, the oldest are dropped so
// that it never stalls.
H265KIT_API int H265KIT_Decode(H265KIT_Handle decoder, const H265KIT_Input* input, H265KIT_Output* output);
// Ends the decoder; a null handle is ignored.
H265KIT_API int H265KIT_Delete(H265KIT_Handle decoder);
