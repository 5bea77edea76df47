#pragma once

// Software composition of one drawing handle's picture: the shown part of an
// I420 picture scaled and converted into a window-sized BGRA picture, then
// mirrored, pixelated under the mosaics and covered by the watermark.

#include "DrawGeometry.h"
#include "WatermarkPicture.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

struct YuvPlanes
{
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
    int width = 0;
    int height = 0;
};

// A composed picture as a window shows it.
struct ComposedPicture
{
    int width = 0; // window pixels
    int height = 0;
    // Bytes a row: width * 4 rounded up to the converter's vector size, as
    // it writes whole vectors and leaves the tail of a row unwritten where
    // they do not fit the row. Only the first width pixels are the picture.
    int stride = 0;
    std::vector<std::uint8_t> pixels; // BGRA, stride bytes a row (and some room after the last)
    int pictureWidth = 0;             // the picture it was made from
    int pictureHeight = 0;
    ViewRect source;
    bool mirrored = false;
    std::int64_t pts = 0;
};

inline constexpr int kMosaicBlock = 16; // picture pixels

// Keeps the scaling contexts between pictures; one owner thread at a time.
class CPictureComposer
{
public:
    CPictureComposer() = default;
    ~CPictureComposer();
    CPictureComposer(const CPictureComposer&) = delete;
    CPictureComposer& operator=(const CPictureComposer&) = delete;

    // Fills out (resized as needed) for a window of width x height; false when
    // the conversion fails.
    bool Compose(const YuvPlanes& planes, const ViewSettings& view, const std::vector<ViewRect>& mosaics,
                 const std::shared_ptr<const WatermarkPicture>& watermark, int width, int height,
                 ComposedPicture& out);
    // Drops the scaling contexts (the next Compose makes them again).
    void Reset();

private:
    void Pixelate(ComposedPicture& out, const ViewRect& area, int block) const;
    void Overlay(ComposedPicture& out, const std::shared_ptr<const WatermarkPicture>& watermark);

    // The shown part scaled to the window size, still planar.
    bool Scale(const YuvPlanes& planes, const ViewRect& source, int width, int height, YuvPlanes& scaled);

    SwsContext* m_scale = nullptr;   // planar to planar at the window size
    SwsContext* m_convert = nullptr; // planar to BGRA at the window size
    std::vector<std::uint8_t> m_scaled; // m_scale's planes
    SwsContext* m_watermarkScale = nullptr;
    std::shared_ptr<const WatermarkPicture> m_watermarkSource; // what m_watermark was scaled from
    std::vector<std::uint8_t> m_watermark; // scaled to m_watermarkWidth x m_watermarkHeight
    int m_watermarkWidth = 0;
    int m_watermarkHeight = 0;
};

// I420 to BGR24, rows top-down; false when the conversion fails.
bool ConvertToBgr24(const YuvPlanes& planes, std::uint8_t* dst, int dstStride);
