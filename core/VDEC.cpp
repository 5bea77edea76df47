/*
 * Takes the pictures the codec-specific decoders hand over and shows them, or holds them in
 * display order until the caller shows or drops them. Showing sizes the display to the picture
 * rounded up to multiples of 4, keeps the picture by reference or copies it into the single copy
 * buffer, draws it within the pacing and then calls the decoded-picture hook. The copy is what
 * redraws, the hook, a sink and the captures see; a capture turns it into blue-first 24-bit pixels
 * and writes a new BMP or JPEG file before the watermark is applied. Also chooses the frame-thread
 * count and the decoder for a codec.
 */
#include "VDEC.h"

#include "AVFileContract.h"
#include "AVShow.h"
#include "AutoLock.h"
#include "DebugTrace.h"
#include "Draw.h"
#include "RegularFile.h"
#include "TimeOut.h"
#include "VDECH264.h"
#include "VDECHi265.h"
#include "WaterMark.h"
#include "WinTime.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <new>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

// Watermark kinds of the captures.
constexpr int kWatermarkBmp = 0;
constexpr int kWatermarkJpeg = 1;

// A 14-byte file header followed by the 40-byte information header; the pixels start right after
// them.
constexpr int kBmpHeadersBytes = 54;
// The JPEG encoder's default quality.
constexpr int kJpegQuality = 75;

// Example: 1918 gives 1920, while 1080 stays 1080 because 1083 & ~3 is 1080.
int RoundUp4(int value)
{
    return (value + 3) & ~3;
}

// Copies `rows` rows of `width` bytes from a plane of `sourceWidth` x
// `sourceRows`, repeating its last column and row where it is smaller.
void CopyPlane(std::uint8_t* to, int width, int rows, const std::uint8_t* from, int stride, int sourceWidth,
               int sourceRows)
{
    // Needs sourceWidth and sourceRows of at least 1, since the padding reads line[copied - 1] and
    // row sourceRows - 1. Example: a 1918-wide row into a 1920-wide copy takes 1918 bytes, and the
    // last 2 bytes repeat byte 1917.
    const int copied = std::min(width, sourceWidth);
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* line = from + static_cast<std::ptrdiff_t>(std::min(row, sourceRows - 1)) * stride;
        std::uint8_t* out = to + static_cast<std::ptrdiff_t>(row) * width;
        std::memcpy(out, line, static_cast<size_t>(copied));
        std::memset(out + copied, line[copied - 1], static_cast<size_t>(width - copied));
    }
}

// Writes little-endian, the byte order of the BMP header fields.
void PutLe16(std::uint8_t* at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value)
{
    PutLe16(at, value & 0xFFFF);
    PutLe16(at + 2, value >> 16);
}

// Writes the bytes as a new file at the path: never through a link and
// never over another file (a name this process reserved for the capture is
// taken). A file that could not be written completely is removed.
bool WriteNewFile(const char* writer, const char* path, const std::uint8_t* first, size_t firstBytes,
                  const std::uint8_t* second, size_t secondBytes)
{
    CFileDescriptor file = CreateOutputFile(path, O_WRONLY);
    if (!file.IsOpen()) {
        DebugTrace("%s open file faild[%s]", writer, path);
        return false;
    }
    const bool written =
        WriteAllBytes(file.Get(), first, firstBytes) && WriteAllBytes(file.Get(), second, secondBytes);
    return FinishOutputFile(file, path, written);
}

} // namespace

// Starts one interval in the past so that pacing does not hold back the first picture.
CVDEC::CVDEC() : m_lastDrawTick(GetTickCount() - kDrawInterval) {}

CVDEC::~CVDEC() = default;

void CVDEC::SetDraw(CDraw* draw)
{
    CAutoLock lock(&m_drawLock);
    m_draw = draw;
}

void CVDEC::SetOwner(std::function<void()> postInitDraw)
{
    m_postInitDraw = std::move(postInitDraw);
}

void CVDEC::SetDecCallBack(void* user, VideoPictureHook hook)
{
    CAutoLock lock(&m_pictureLock);
    m_hook = hook;
    // The user value is cleared along with the hook, so a later hook never gets a value that was
    // meant for an earlier one.
    m_hookUser = hook != nullptr ? user : nullptr;
}

void CVDEC::SetDxva2Mode(int mode)
{
    if (IsDxva2Active() == 0) m_dxva2Wish = mode;
}

void CVDEC::SetPictureSink(int on, CPictureSink* sink)
{
    {
        CAutoLock lock(&m_pictureLock);
        m_sinkOn = on;
        m_sink = sink;
    }
    int shown = 0;
    {
        CAutoLock lock(&m_drawLock);
        shown = m_displayOpen;
    }
    // The copy is remade only once a display is open, at the last picture's rounded size;
    // AllocPicture then swaps in the sink's size while sink mode is on.
    if (shown != 0) AllocPicture(m_width, m_height);
}

bool CVDEC::TakePacket(int frameType)
{
    // Once a key frame has passed, every later packet is taken until WaitForKeyFrame is called
    // again.
    if (m_waitForKey == 0) return true;
    if (frameType != REC_FRAME_KEY_VIDEO) return false;
    m_waitForKey = 0;
    return true;
}

void CVDEC::Reset()
{
    // The hide bounds are left as they are; only held pictures and the discard mark go.
    m_ahead.clear();
    m_discardBefore = INT64_MIN;
    WaitForKeyFrame();
}

bool CVDEC::HeldPts(int index, std::int64_t* pts, bool* key) const
{
    if (index < 0 || index >= HeldCount()) return false;
    const AheadPicture& held = m_ahead[static_cast<size_t>(index)];
    *pts = held.pts;
    if (key != nullptr) *key = held.key;
    return true;
}

bool CVDEC::ShowHeld(int show)
{
    if (m_ahead.empty()) return false;
    const AheadPicture next = std::move(m_ahead.front());
    m_ahead.pop_front();
    ShowPicture(next.key, next.picture, next.pts, show);
    return true;
}

void CVDEC::DiscardBefore(std::int64_t pts)
{
    // The mark drops held pictures that are already older than pts and also every later one that
    // comes out older than pts.
    m_discardBefore = pts;
    while (!m_ahead.empty() && m_ahead.front().pts < pts) m_ahead.pop_front();
}

void CVDEC::DeliverPicture(bool key, const VideoPicture& picture, std::int64_t pts, int show)
{
    // Empty pictures and those outside the hide bounds are dropped before holding is checked, so
    // they are never shown and never held.
    if (picture.width <= 0 || picture.height <= 0 || picture.y == nullptr || picture.u == nullptr ||
        picture.v == nullptr || pts < m_hideBefore || pts > m_hideAfter)
        return;
    if (!m_holding) {
        ShowPicture(key, picture, pts, show);
        return;
    }
    // The discard mark applies to held pictures only; with holding off, every picture is shown.
    if (pts < m_discardBefore) return;
    AheadPicture held{picture, key, pts};
    if (!picture.keep) {
        // Planes valid during the hand-over only: the held picture gets its own.
        const int chromaWidth = (picture.width + 1) / 2;
        const int chromaRows = (picture.height + 1) / 2;
        const size_t luma = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
        const size_t chroma = static_cast<size_t>(chromaWidth) * static_cast<size_t>(chromaRows);
        std::shared_ptr<std::uint8_t[]> planes(new (std::nothrow) std::uint8_t[luma + 2 * chroma]);
        if (!planes) return;
        CopyPlane(planes.get(), picture.width, picture.height, picture.y, picture.yStride, picture.width,
                  picture.height);
        CopyPlane(planes.get() + luma, chromaWidth, chromaRows, picture.u, picture.uvStride, chromaWidth, chromaRows);
        CopyPlane(planes.get() + luma + chroma, chromaWidth, chromaRows, picture.v, picture.uvStride, chromaWidth,
                  chromaRows);
        // Strides equal the plane widths, and the shared buffer becomes the picture's `keep`, so
        // it lives as long as the held entry.
        held.picture = VideoPicture{planes.get(),  planes.get() + luma, planes.get() + luma + chroma,
                                    picture.width, chromaWidth,         picture.width,
                                    picture.height, planes};
    }
    m_ahead.push_back(std::move(held));
}

void CVDEC::ShowPicture(bool key, const VideoPicture& picture, std::int64_t pts, int show)
{
    // The picture is always held or copied and passed to the hook; only drawing is conditional. A
    // non-key picture with show 1 that arrives 10 ms after the last draw is skipped, while
    // kShowNow draws it anyway.
    PrepareDisplay(RoundUp4(picture.width), RoundUp4(picture.height));
    HoldPicture(picture);
    const DWORD now = GetTickCount();
    if ((key || show != 0) && (show == kShowNow || TickElapsed(m_lastDrawTick, now) >= kDrawInterval)) {
        DrawPicture(picture, pts);
        m_lastDrawTick = now;
    }
    CallHook(pts);
}

void CVDEC::PrepareDisplay(int width, int height)
{
    {
        CAutoLock lock(&m_drawLock);
        // If the display is open at this size, nothing changes; otherwise the old display is freed
        // before it is reopened.
        if (m_displayOpen != 0 && width == m_width && height == m_height) return;
        if (m_displayOpen != 0) {
            if (m_draw != nullptr) m_draw->FreeDraw();
            m_displayOpen = 0;
        }
    }
    // The display and the copy take the new size before anything is copied
    // or drawn at it.
    OpenDisplay(width, height);
    AllocPicture(width, height);
}

void CVDEC::CloseDisplay()
{
    CAutoLock lock(&m_drawLock);
    if (m_draw != nullptr) m_draw->FreeDraw();
    m_displayOpen = 0;
}

void CVDEC::OpenDisplay(int width, int height)
{
    // The new size is stored before the owner is called and before InitDraw, so GetWidth/GetHeight
    // already report it then.
    m_width = width;
    m_height = height;
    if (m_postInitDraw) m_postInitDraw();
    CAutoLock lock(&m_drawLock);
    if (m_draw != nullptr) m_draw->InitDraw(width, height);
    m_displayOpen = 1;
}

void CVDEC::AllocPicture(int width, int height)
{
    CAutoLock lock(&m_pictureLock);
    // In sink mode, the sink's size replaces the picture size. A size that is odd, below 2 or
    // above 8192 leaves no copy, and captures, the hook and copy redraws then do nothing.
    if (m_sinkOn != 0 && m_sink != nullptr) m_sink->GetOutputSize(&width, &height);
    if (m_copy && width == m_copyWidth && height == m_copyHeight) return;
    m_copy.reset();
    m_copyY = m_copyU = m_copyV = nullptr;
    m_copyWidth = m_copyHeight = 0;
    if (width < 2 || height < 2 || width > kMaxPictureSide || height > kMaxPictureSide || width % 2 != 0 ||
        height % 2 != 0)
        return;
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Y takes width*height bytes, and U and V take a quarter of that each. Example: 1920x1080
    // needs 2073600 + 2 * 518400 = 3110400 bytes.
    m_copy.reset(new (std::nothrow) std::uint8_t[lumaBytes * 3 / 2]);
    if (!m_copy) return;
    m_copyY = m_copy.get();
    m_copyU = m_copyY + lumaBytes;
    m_copyV = m_copyU + lumaBytes / 4;
    m_copyWidth = width;
    m_copyHeight = height;
}

void CVDEC::CopyPicture(const VideoPicture& picture)
{
    CAutoLock lock(&m_pictureLock);
    if (!m_copy) return;
    if (m_sinkOn != 0 && m_sink != nullptr) {
        m_sink->Scale(picture, m_copyY, m_copyU, m_copyV, m_copyWidth, m_copyHeight);
        return;
    }
    // The copy is filled to its own size and padded from the picture's edges; the chroma source
    // size is rounded up the same way the decoders round it.
    CopyPlane(m_copyY, m_copyWidth, m_copyHeight, picture.y, picture.yStride, picture.width, picture.height);
    const int chromaWidth = (picture.width + 1) / 2;
    const int chromaRows = (picture.height + 1) / 2;
    CopyPlane(m_copyU, m_copyWidth / 2, m_copyHeight / 2, picture.u, picture.uvStride, chromaWidth,
              chromaRows);
    CopyPlane(m_copyV, m_copyWidth / 2, m_copyHeight / 2, picture.v, picture.uvStride, chromaWidth,
              chromaRows);
}

void CVDEC::HoldPicture(const VideoPicture& picture)
{
    CAutoLock lock(&m_pictureLock);
    m_held = picture;
    // A picture is referenced only when it stays valid and nothing takes every copy; otherwise it
    // is copied now, while its planes can still be read.
    if (!picture.keep || m_hook != nullptr || m_sinkOn != 0) TakeCopy();
}

void CVDEC::TakeCopy()
{
    // A null Y plane means the copy is already current.
    if (m_held.y == nullptr) return;
    CopyPicture(m_held);
    // Clearing the held picture releases its `keep`, so the decoder can reuse those planes.
    m_held = {};
}

void CVDEC::DrawPicture(const VideoPicture& picture, std::int64_t pts)
{
    // The decoder's planes are drawn directly only when the picture's size is already a multiple
    // of 4 and so equals the display size.
    if (picture.width == m_width && picture.height == m_height) {
        DrawPlanes(picture.y, picture.yStride, picture.u, picture.v, picture.uvStride, 0, pts);
        return;
    }
    // The decoder's planes end at the picture's own size: the display gets
    // the copy, which is filled out to the rounded size.
    CAutoLock lock(&m_pictureLock);
    TakeCopy();
    // In sink mode the copy is at the sink's size, so nothing is drawn.
    if (CopyHoldsPicture()) DrawPlanes(m_copyY, m_copyWidth, m_copyU, m_copyV, m_copyWidth / 2, 0, pts);
}

void CVDEC::DrawPlanes(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v,
                       int uvStride, int redraw, std::int64_t pts)
{
    CAutoLock lock(&m_drawLock);
    if (m_displayOpen == 0 || m_draw == nullptr) return;
    // A failed draw marks the display closed; the next picture's PrepareDisplay then reopens it.
    if (m_draw->DrawYUV420(y, yStride, u, v, uvStride, redraw, pts) != 0) {
        m_draw->FreeDraw();
        m_displayOpen = 0;
    }
}

bool CVDEC::CopyHoldsPicture() const
{
    // The copy counts only when it is plain, not scaled by a sink, and at the current display
    // size.
    return m_copy && m_sinkOn == 0 && m_copyWidth == m_width && m_copyHeight == m_height;
}

void CVDEC::CallHook(std::int64_t pts)
{
    CAutoLock lock(&m_pictureLock);
    if (m_hook == nullptr) return;
    TakeCopy();
    if (!m_copy) return;
    m_hook(m_copyY, m_copyWidth, m_copyU, m_copyV, m_copyWidth / 2, m_copyWidth, m_copyHeight, pts, 0,
           m_hookUser);
}

void CVDEC::RedrawPicture()
{
    CAutoLock lock(&m_pictureLock);
    TakeCopy();
    if (CopyHoldsPicture()) DrawPlanes(m_copyY, m_copyWidth, m_copyU, m_copyV, m_copyWidth / 2, 1, 0);
}

std::vector<std::uint8_t> CVDEC::CopyToBgr(int* stride) const
{
    *stride = (m_copyWidth * 24 + 31) / 32 * 4;
    std::vector<std::uint8_t> pixels;
    if (!m_copy) return pixels;
    try {
        pixels.resize(static_cast<size_t>(*stride) * static_cast<size_t>(m_copyHeight));
    } catch (const std::bad_alloc&) {
        return pixels;
    }
    // If the conversion fails, the result is empty, and both captures answer 0.
    if (AVSHOW_yv12_to_rgb24_c(pixels.data(), *stride, m_copyY, m_copyU, m_copyV, m_copyWidth,
                               m_copyWidth / 2, m_copyWidth, m_copyHeight) != 0)
        pixels.clear();
    return pixels;
}

int CVDEC::CaptureBMP(const char* path)
{
    {
        CAutoLock lock(&m_pictureLock);
        TakeCopy();
        if (!m_copy) {
            DebugTrace("CVDEC::CaptureBMP[yuv 值为空!");
            return 0;
        }
        int stride = 0;
        std::vector<std::uint8_t> pixels = CopyToBgr(&stride);
        if (pixels.empty()) return 0;
        // Bottom-up, as the file format keeps its rows.
        std::vector<std::uint8_t> row(static_cast<size_t>(stride));
        // Rows are swapped in pairs from both ends inward; the middle row of an odd height stays
        // in place.
        for (int top = 0, bottom = m_copyHeight - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = pixels.data() + static_cast<size_t>(top) * stride;
            std::uint8_t* b = pixels.data() + static_cast<size_t>(bottom) * stride;
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
        }
        if (path == nullptr) return 0;
        // The rest of the header stays zero, which means uncompressed. A positive height at offset
        // 22 marks the rows as bottom-up.
        std::uint8_t headers[kBmpHeadersBytes] = {'B', 'M'};
        const auto imageBytes = static_cast<std::uint32_t>(pixels.size());
        PutLe32(headers + 2, kBmpHeadersBytes + imageBytes);
        PutLe32(headers + 10, kBmpHeadersBytes);
        PutLe32(headers + 14, 40);
        PutLe32(headers + 18, static_cast<std::uint32_t>(m_copyWidth));
        PutLe32(headers + 22, static_cast<std::uint32_t>(m_copyHeight));
        PutLe16(headers + 26, 1);
        PutLe16(headers + 28, 24);
        PutLe32(headers + 34, imageBytes);
        if (!WriteNewFile("CVDEC::CaptureBMP", path, headers, sizeof headers, pixels.data(), pixels.size())) return 0;
    }
    // The watermark is applied to the finished file after the picture lock has been released.
    GetTheWaterMark().Compose(path, kWatermarkBmp);
    return 1;
}

int CVDEC::CaptureJPEG(const char* path)
{
    if (path == nullptr) return 0;
    {
        CAutoLock lock(&m_pictureLock);
        TakeCopy();
        int stride = 0;
        std::vector<std::uint8_t> pixels = CopyToBgr(&stride);
        if (pixels.empty()) return 0;
        tjhandle encoder = tjInitCompress();
        if (encoder == nullptr) return 0;
        unsigned char* jpeg = nullptr;
        unsigned long jpegBytes = 0;
        // 4:2:0 chroma subsampling at quality 75, read from the blue-first rows at the BMP stride.
        const bool encoded = tjCompress2(encoder, pixels.data(), m_copyWidth, stride, m_copyHeight, TJPF_BGR,
                                         &jpeg, &jpegBytes, TJSAMP_420, kJpegQuality, 0) == 0;
        tjDestroy(encoder);
        const bool written = encoded && WriteNewFile("CVDEC::CaptureJPEG", path, jpeg, jpegBytes, nullptr, 0);
        tjFree(jpeg);
        if (!written) return 0;
    }
    GetTheWaterMark().Compose(path, kWatermarkJpeg);
    return 1;
}

int DecodeThreadsFor(int channels)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Counts the cores allowed by affinity, falling back to the hardware count. Examples: 8 cores
    // and 3 channels give 2; 2 cores and 4 channels give 0, raised to 1; 32 cores and 1 channel
    // are capped at 8.
    int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores / std::max(channels, 1), 1, kMaxDecodeThreads);
}

std::unique_ptr<CVDEC> CreateVideoDecoder(int videoCodec)
{
    // Any codec not listed, unknown values included, gets the H.264 decoder.
    switch (videoCodec) {
    case VIDEO_CODEC_H265_KIT:
        return std::make_unique<CVDECHi265>();
    case VIDEO_CODEC_H265:
        return std::make_unique<CVDECH264>(CVDECH264::Stream::H265);
    case VIDEO_CODEC_MPEG4:
        return std::make_unique<CVDECH264>(CVDECH264::Stream::Mpeg4);
    default:
        return std::make_unique<CVDECH264>(CVDECH264::Stream::H264);
    }
}
