#pragma once

// An I420 picture of vertical bars in colours whose BT.601 (limited range)
// values convert to exact RGB, for checking where pixels land.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace colourbars {

struct Colour
{
    std::uint8_t y, u, v;
    std::uint8_t r, g, b;
};

inline constexpr Colour kWhite{235, 128, 128, 255, 255, 255};
inline constexpr Colour kRed{81, 90, 240, 255, 0, 0};
inline constexpr Colour kGreen{145, 54, 34, 0, 255, 0};
inline constexpr Colour kBlue{41, 240, 110, 0, 0, 255};
inline constexpr Colour kBlack{16, 128, 128, 0, 0, 0};

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> y, u, v; // line sizes width and width / 2
};

// Equal bars from left to right; width a multiple of 2 * bars.
inline Picture MakeBars(int width, int height, const std::vector<Colour>& bars)
{
    Picture picture{width, height, {}, {}, {}};
    picture.y.resize(static_cast<std::size_t>(width) * height);
    picture.u.resize(static_cast<std::size_t>(width / 2) * (height / 2));
    picture.v.resize(picture.u.size());
    const int barWidth = width / static_cast<int>(bars.size());
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const Colour& c = bars[static_cast<std::size_t>(col / barWidth)];
            picture.y[static_cast<std::size_t>(row) * width + col] = c.y;
            if (row % 2 == 0 && col % 2 == 0) {
                const std::size_t at = static_cast<std::size_t>(row / 2) * (width / 2) + col / 2;
                picture.u[at] = c.u;
                picture.v[at] = c.v;
            }
        }
    return picture;
}

} // namespace colourbars
