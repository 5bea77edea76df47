#pragma once

// The watermark overlay, one per process: a picture loaded from an image
// file and a switch. Any thread.

#include <cstdint>
#include <memory>
#include <vector>

struct WatermarkPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // BGRA, width * 4 bytes a row
};

// Decodes the first picture of the file. False (and the old picture kept)
// when the file is not an image of at most 8192 x 8192 pixels.
bool LoadWatermark(const char* path);
void EnableWatermark(bool on);
// The picture to draw now: null while disabled or nothing is loaded.
std::shared_ptr<const WatermarkPicture> ActiveWatermark();
