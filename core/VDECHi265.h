#pragma once

// The video decoder over the H.265 decoder kit (VideoCodecId 3): pictures up
// to 1920 x 1088, decoded on the kit's worker threads, in display order.

#include "H265Kit.h"
#include "VDEC.h"

class CVDECHi265 : public CVDEC
{
public:
    CVDECHi265() = default;
    ~CVDECHi265() override;

    int InitDecoder(int reserved) override;
    int Decode(int frameType, const std::uint8_t* data, int length, std::int64_t pts, int show) override;
    int CloseDecoder() override;

private:
    // Decoding thread only.
    H265KIT_Handle m_decoder = nullptr;
};
