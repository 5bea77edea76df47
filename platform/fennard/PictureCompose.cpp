/*
 * Composes a window-sized BGRA picture from an I420 picture with libswscale in two passes. Scale
 * crops the shown rectangle and scales it, still planar, into an aligned buffer; Compose then
 * converts that buffer to BGRA rows with padded strides. Mirroring, pixelation of the mosaics and
 * watermark blending then work on the BGRA pixels in place. The composer keeps its three contexts
 * and the scaled watermark between calls until Reset. ConvertToBgr24 is a one-shot conversion with
 * a context of its own.
 */
#include "PictureCompose.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBgraBytes = 4;
constexpr int kLineAlign = 32; // bytes, for the scaler's vector code

// Rounds up to the next multiple of 32: 100 becomes 128, 64 stays 64, and 0 stays 0.
int Aligned(int bytes)
{
    return (bytes + kLineAlign - 1) / kLineAlign * kLineAlign;
}

// The row offset is widened to size_t before multiplying, so large pictures do not overflow int.
std::uint8_t* PixelAt(ComposedPicture& out, int x, int y)
{
    return out.pixels.data() + static_cast<size_t>(y) * out.stride + static_cast<size_t>(x) * kBgraBytes;
}

// Each pixel is reversed as one 32-bit word, so its B, G, R and A bytes stay together; only the
// first width pixels of a row move, and the row's padding stays where it is.
void MirrorRows(ComposedPicture& out)
{
    for (int row = 0; row < out.height; ++row) {
        auto* line = reinterpret_cast<std::uint32_t*>(PixelAt(out, 0, row));
        std::reverse(line, line + out.width);
    }
}

} // namespace

CPictureComposer::~CPictureComposer()
{
    Reset();
}

void CPictureComposer::Reset()
{
    sws_freeContext(m_scale);
    sws_freeContext(m_convert);
    sws_freeContext(m_watermarkScale);
    m_scale = nullptr;
    m_convert = nullptr;
    m_scaled.clear();
    m_watermarkScale = nullptr;
    // Forgetting the source makes the next Overlay scale the watermark again.
    m_watermarkSource.reset();
    m_watermark.clear();
    m_watermarkWidth = m_watermarkHeight = 0;
}

bool CPictureComposer::Scale(const YuvPlanes& planes, const ViewRect& source, int width, int height,
                             YuvPlanes& scaled)
{
    // The chroma planes are half size in both directions, so the crop origin is halved: a source
    // at (11, 7) starts its chroma at (5, 3).
    const std::uint8_t* from[4] = {
        planes.y + static_cast<ptrdiff_t>(source.y) * planes.yStride + source.x,
        planes.u + static_cast<ptrdiff_t>(source.y / 2) * planes.uvStride + source.x / 2,
        planes.v + static_cast<ptrdiff_t>(source.y / 2) * planes.uvStride + source.x / 2, nullptr};
    // sws_getCachedContext keeps m_scale while sizes and formats are unchanged; otherwise it frees
    // it and makes a new one.
    m_scale = sws_getCachedContext(m_scale, source.w, source.h, AV_PIX_FMT_YUV420P, width, height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_scale == nullptr) return false;
    // Example: width 1000 gives a yStride of 1024 and a uvStride of Aligned(500) = 512; height 563
    // gives 282 chroma rows.
    const int yStride = Aligned(width);
    const int uvStride = Aligned((width + 1) / 2);
    const size_t lumaBytes = static_cast<size_t>(yStride) * height;
    const size_t chromaBytes = static_cast<size_t>(uvStride) * ((height + 1) / 2);
    // The converter reads whole vectors past a line's end; the planes start
    // on the alignment too.
    m_scaled.resize(lumaBytes + 2 * chromaBytes + 4 * kLineAlign);
    const size_t skew = reinterpret_cast<std::uintptr_t>(m_scaled.data()) % kLineAlign;
    // This skips ahead by up to 31 bytes so that the luma plane starts on a 32-byte boundary.
    // Every stride is a multiple of 32, so the chroma planes that follow are aligned as well.
    std::uint8_t* base = m_scaled.data() + (skew == 0 ? 0 : kLineAlign - skew);
    std::uint8_t* to[4] = {base, base + lumaBytes, base + lumaBytes + chromaBytes, nullptr};
    const int fromStrides[4] = {planes.yStride, planes.uvStride, planes.uvStride, 0};
    const int toStrides[4] = {yStride, uvStride, uvStride, 0};
    // sws_scale answers the number of output rows it wrote; anything short of the window height
    // counts as failure.
    if (sws_scale(m_scale, from, fromStrides, 0, source.h, to, toStrides) != height) return false;
    scaled = YuvPlanes{to[0], to[1], to[2], yStride, uvStride, width, height};
    return true;
}

bool CPictureComposer::Compose(const YuvPlanes& planes, const ViewSettings& view,
                               const std::vector<ViewRect>& mosaics,
                               const std::shared_ptr<const WatermarkPicture>& watermark, int width,
                               int height, ComposedPicture& out)
{
    // Scaled, then converted at the window's size: libswscale converts to
    // BGRA while scaling in plain C for many window widths (odd ones among
    // them), several times slower than the two steps in its vector code. A
    // picture of the window's size is copied by the first step, which
    // leaves the room past its lines that the second reads.
    const ViewRect source = SourceRect(planes.width, planes.height, view);
    YuvPlanes scaled;
    if (!Scale(planes, source, width, height, scaled)) return false;
    // The sizes in and out are the same: this context only converts the format.
    m_convert = sws_getCachedContext(m_convert, width, height, AV_PIX_FMT_YUV420P, width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_convert == nullptr) return false;
    out.width = width;
    out.height = height;
    // The converter's vector code writes a row in whole vectors only as far
    // as they fit the row's bytes: with rows of exactly width * 4 bytes, a
    // width that is not a multiple of the vector size kept up to seven
    // pixels at each row's end unwritten (black, or an older picture's).
    out.stride = Aligned(width * kBgraBytes);
    // Example: width 1001 gives 4004 bytes of picture a row and a stride of 4032. The 128 bytes
    // after the last row give room for writes past its end.
    out.pixels.resize(static_cast<size_t>(out.stride) * height + kLineAlign * kBgraBytes);
    const std::uint8_t* from[4] = {scaled.y, scaled.u, scaled.v, nullptr};
    const int fromStrides[4] = {scaled.yStride, scaled.uvStride, scaled.uvStride, 0};
    std::uint8_t* to[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int toStrides[4] = {out.stride, 0, 0, 0};
    if (sws_scale(m_convert, from, fromStrides, 0, height, to, toStrides) != height) return false;

    out.pictureWidth = planes.width;
    out.pictureHeight = planes.height;
    out.source = source;
    out.mirrored = view.mirrored;
    // Mirroring comes before the mosaics, and PictureToWindow is told about it, so the mosaic
    // rectangles land on the mirrored pixels.
    if (view.mirrored) MirrorRows(out);
    // Turns kMosaicBlock picture pixels into window pixels, with a minimum of 2. A 640-pixel-wide
    // source gives 32 in a 1280 window and 4 in a 160 window; in a 40 window it gives 1, which is
    // raised to 2.
    const int block = std::max(2, kMosaicBlock * width / std::max(source.w, 1));
    for (const ViewRect& mosaic : mosaics)
        Pixelate(out, PictureToWindow(mosaic, source, width, height, view.mirrored), block);
    // The watermark goes on last, so it lies over the mosaics.
    if (watermark) Overlay(out, watermark);
    return true;
}

// Sets each block by block tile of the area to the mean of its pixels, per channel, alpha
// included; tiles at the right and bottom edges are cut short at the area's edge.
void CPictureComposer::Pixelate(ComposedPicture& out, const ViewRect& area, int block) const
{
    for (int top = area.y; top < area.y + area.h; top += block) {
        const int bottom = std::min(top + block, area.y + area.h);
        for (int left = area.x; left < area.x + area.w; left += block) {
            const int right = std::min(left + block, area.x + area.w);
            unsigned sum[kBgraBytes] = {};
            for (int row = top; row < bottom; ++row) {
                const std::uint8_t* pixel = PixelAt(out, left, row);
                for (int col = left; col < right; ++col, pixel += kBgraBytes)
                    for (int c = 0; c < kBgraBytes; ++c)
                        sum[c] += pixel[c];
            }
            const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
            for (int row = top; row < bottom; ++row) {
                std::uint8_t* pixel = PixelAt(out, left, row);
                for (int col = left; col < right; ++col, pixel += kBgraBytes)
                    for (int c = 0; c < kBgraBytes; ++c)
                        pixel[c] = static_cast<std::uint8_t>(sum[c] / count);
            }
        }
    }
}

void CPictureComposer::Overlay(ComposedPicture& out, const std::shared_ptr<const WatermarkPicture>& watermark)
{
    // The scaled watermark is cached, keyed on the watermark's pointer and the window size. The
    // whole watermark is stretched over the whole window.
    if (watermark != m_watermarkSource || m_watermarkWidth != out.width || m_watermarkHeight != out.height) {
        m_watermarkScale = sws_getCachedContext(m_watermarkScale, watermark->width, watermark->height,
                                                AV_PIX_FMT_BGRA, out.width, out.height, AV_PIX_FMT_BGRA,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        // On failure the cache keys stay unchanged, so the next picture tries again; this picture
        // goes without the watermark.
        if (m_watermarkScale == nullptr) return;
        m_watermark.resize(static_cast<size_t>(out.width) * out.height * kBgraBytes);
        const std::uint8_t* from[4] = {watermark->pixels.data(), nullptr, nullptr, nullptr};
        const int fromStrides[4] = {watermark->width * kBgraBytes, 0, 0, 0};
        std::uint8_t* to[4] = {m_watermark.data(), nullptr, nullptr, nullptr};
        const int toStrides[4] = {out.width * kBgraBytes, 0, 0, 0};
        if (sws_scale(m_watermarkScale, from, fromStrides, 0, watermark->height, to, toStrides) != out.height)
            return;
        m_watermarkSource = watermark;
        m_watermarkWidth = out.width;
        m_watermarkHeight = out.height;
    }
    // Blends by the watermark's alpha: alpha 255 takes the mark and 0 keeps the pixel. With alpha
    // 128, a mark of 200 over a pixel of 100 gives (25600 + 12700) / 255 = 150. The picture's own
    // alpha byte is left as it is.
    for (int row = 0; row < out.height; ++row) {
        const std::uint8_t* mark = m_watermark.data() + static_cast<size_t>(row) * out.width * kBgraBytes;
        std::uint8_t* pixel = PixelAt(out, 0, row);
        for (int col = 0; col < out.width; ++col, mark += kBgraBytes, pixel += kBgraBytes) {
            const unsigned alpha = mark[3];
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>((mark[c] * alpha + pixel[c] * (255 - alpha)) / 255);
        }
    }
}

bool ConvertToBgr24(const YuvPlanes& planes, std::uint8_t* dst, int dstStride)
{
    // A new context is made for each call, with point sampling at the same size, so nothing is
    // kept between conversions.
    SwsContext* convert =
        sws_getContext(planes.width, planes.height, AV_PIX_FMT_YUV420P, planes.width, planes.height,
                       AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (convert == nullptr) return false;
    // As in Compose: rows too short for whole vectors would keep their last
    // pixels unwritten, so such rows are converted into room of their own.
    constexpr int kVectorPixels = kLineAlign / kBgraBytes;
    const int rowBytes = planes.width * 3;
    // whole is the row rounded up to 8 pixels, in BGR bytes: width 1001 gives 1008 pixels, or 3024
    // bytes. A caller stride below that has its rows written into room and copied out afterwards.
    const int whole = (planes.width + kVectorPixels - 1) / kVectorPixels * kVectorPixels * 3;
    std::vector<std::uint8_t> room;
    if (dstStride < whole) room.resize(static_cast<size_t>(whole) * planes.height + kLineAlign);
    const std::uint8_t* from[4] = {planes.y, planes.u, planes.v, nullptr};
    const int fromStrides[4] = {planes.yStride, planes.uvStride, planes.uvStride, 0};
    std::uint8_t* to[4] = {room.empty() ? dst : room.data(), nullptr, nullptr, nullptr};
    const int toStrides[4] = {room.empty() ? dstStride : whole, 0, 0, 0};
    const int rows = sws_scale(convert, from, fromStrides, 0, planes.height, to, toStrides);
    // The context is freed before the row count is checked, so it is released on both paths.
    sws_freeContext(convert);
    if (rows != planes.height) return false;
    // Only rowBytes are copied each row, so the bytes of dst past each row are left untouched.
    for (int row = 0; !room.empty() && row < planes.height; ++row)
        std::memcpy(dst + static_cast<size_t>(row) * dstStride,
                    room.data() + static_cast<size_t>(row) * whole, static_cast<size_t>(rowBytes));
    return true;
}
