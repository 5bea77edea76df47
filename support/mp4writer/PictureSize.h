#pragma once

// The picture size that an H.264 or H.265 stream declares in its SPS.

#include "AnnexB.h"

#include <optional>

struct PictureSize
{
    int width = 0;
    int height = 0;
};

// The displayed size (cropping applied) from an Annex-B stream that holds
// the parameter sets and at least one slice that uses them; none when the
// units do not tell it.
std::optional<PictureSize> PictureSizeOfStream(VideoKind kind, ByteSpan annexB);
