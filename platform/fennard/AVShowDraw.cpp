/*
 * Implements the drawing half of the exported interface. Each drawing call finds its CDrawHandle
 * in one process-wide table, forwards the arguments to it, and writes a log line through the
 * current presenter when that presenter keeps a log. Picture and window changes also tell the
 * presenter to show the handle's latest frame. Initialize and the open and close calls turn any
 * exception into the answer 1. The test readers at the end read back what the same table and
 * presenter hold.
 */
#include "AVShow.h"
#include "DrawHandle.h"
#include "FennardTest.h"
#include "HandleTable.h"
#include "Presenter.h"
#include "WatermarkPicture.h"
#include "WaveHandle.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// A function-local static, so the table is built on first use; every drawing entry point and test
// reader shares it.
CHandleTable<CDrawHandle>& Draws()
{
    static CHandleTable<CDrawHandle> table;
    return table;
}

// Formatting is skipped unless the presenter keeps a log. vsnprintf cuts any line longer than 319
// characters, and the format attribute lets the compiler check each caller's arguments.
__attribute__((format(printf, 1, 2))) void LogCall(const char* format, ...)
{
    const std::shared_ptr<CPresenter> presenter = CurrentPresenter();
    if (!presenter->KeepsLog()) return;
    char line[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    presenter->Log(line);
}

// Hands the lambda the handle's shared object; the lambda's int is the call's answer.
template <typename Fn> int WithDraw(int handle, Fn&& fn)
{
    return WithHandle(Draws(), handle, std::forward<Fn>(fn));
}

} // namespace

// MakeQtPresenter yields null when there is no window backend, and then the off-screen presenter
// is used. The sound device is prepared only in the window case. An exception answers 1 and skips
// SetPresenter.
int AVSHOW_Initialize()
{
    try {
        std::shared_ptr<CPresenter> window = MakeQtPresenter();
        // A program with windows plays sound on the device.
        if (window) PrepareSoundDevice();
        SetPresenter(window ? std::move(window) : MakeOffscreenPresenter());
        return 0;
    } catch (...) {
        return 1;
    }
}

int AVSHOW_SetWatermarkFile(const char* path)
{
    try {
        return LoadWatermark(path) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int AVSHOW_EnableWatermark(int on)
{
    EnableWatermark(on != 0);
    return 0;
}

int AVSHOW_DWOpenDraw(int* handle)
{
    if (handle == nullptr) return 1;
    try {
        *handle = Draws().Add(std::make_shared<CDrawHandle>());
        // The log line is written only after the new id has been stored in *handle.
        LogCall("OpenDraw h=%d", *handle);
        return 0;
    } catch (...) {
        return 1;
    }
}

int AVSHOW_DWCloseDraw(int handle)
{
    try {
        // An unknown id answers 1 here, before the presenter is told about any close.
        if (!Draws().Remove(handle)) return 1;
        CurrentPresenter()->Closed(handle);
        LogCall("CloseDraw h=%d", handle);
        return 0;
    } catch (...) {
        return 1;
    }
}

int AVSHOW_DWSetHwnd(int handle, HWND wnd)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->SetWindow(wnd);
        // The window is stored on the handle first, so the presenter already sees the new window
        // through draw.
        CurrentPresenter()->WindowChanged(handle, draw, wnd);
        LogCall("SetHwnd h=%d wnd=%" PRIuPTR, handle, reinterpret_cast<std::uintptr_t>(wnd));
        return 0;
    });
}

int AVSHOW_DWSetIndex(int handle, int channel)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->SetChannel(channel);
        LogCall("SetIndex h=%d channel=%d", handle, channel);
        return 0;
    });
}

int AVSHOW_DWInitDraw(int handle, int width, int height, int /*reserved*/)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        // The log comes before Prepare, so rejected sizes are logged too; Prepare's answer is the
        // call's answer.
        LogCall("InitDraw h=%d %dx%d", handle, width, height);
        return draw->Prepare(width, height);
    });
}

int AVSHOW_DWFreeDraw(int handle)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->Release();
        LogCall("FreeDraw h=%d", handle);
        return 0;
    });
}

int AVSHOW_DWDrawYUV420(int handle, const std::uint8_t* y, int yStride, const std::uint8_t* u,
                        const std::uint8_t* v, int uvStride, int redraw, std::int64_t pts)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        // The width and height of 0 are placeholders, because Draw replaces them with the prepared
        // size. redraw is only logged.
        const int result = draw->Draw(YuvPlanes{y, u, v, yStride, uvStride, 0, 0}, pts);
        LogCall("DrawYUV420 h=%d pts=%" PRId64 " redraw=%d result=%d", handle, pts, redraw, result);
        // A result of 0 also covers the case where there is no window to compose into, so Show
        // runs then as well, with whatever frame the handle last published.
        if (result == 0) CurrentPresenter()->Show(handle, draw, true);
        return result;
    });
}

int AVSHOW_DWAdjustedWnd(int handle)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("AdjustedWnd h=%d", handle);
        // Passes false because no new picture was composed; the presenter shows the last one
        // again.
        CurrentPresenter()->Show(handle, draw, false);
        return 0;
    });
}

int AVSHOW_DWSetOSDText(int handle, int line, const char* text, int x, int y, int position, COLORREF colour)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SetOSDText h=%d line=%d x=%d y=%d position=%d colour=%06X", handle, line, x, y, position,
                static_cast<unsigned>(colour));
        // SetOsdText checks the line range and answers 1 outside 0..15.
        return draw->SetOsdText(line, text, x, y, position, colour);
    });
}

int AVSHOW_DWSetPlayRect(int handle, const RECT* rect)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->SetPlayRect(rect);
        LogCall("SetPlayRect h=%d %s", handle, rect != nullptr ? "rect" : "all");
        return 0;
    });
}

int AVSHOW_DWSetMirrorMode(int handle, int mode)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->SetMirrored(mode != 0);
        LogCall("SetMirrorMode h=%d mode=%d", handle, mode);
        return 0;
    });
}

int AVSHOW_DWSetZoom(int handle, int x, int y, int factor)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SetZoom h=%d x=%d y=%d factor=%d", handle, x, y, factor);
        return draw->SetZoom(x, y, factor);
    });
}

int AVSHOW_DWSetOffsetStart(int handle, int active, int x, int y)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SetOffsetStart h=%d active=%d x=%d y=%d", handle, active, x, y);
        return draw->SetOffsetStart(active, x, y);
    });
}

int AVSHOW_DWSetOffsetEnd(int handle, int x, int y)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SetOffsetEnd h=%d x=%d y=%d", handle, x, y);
        return draw->SetOffsetEnd(x, y);
    });
}

int AVSHOW_DWSetMosaics(int handle, RECT rect)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SetMosaics h=%d %d,%d,%d,%d", handle, rect.left, rect.top, rect.right, rect.bottom);
        return draw->AddMosaic(rect);
    });
}

int AVSHOW_DWUpdateMosaics(int handle, int value)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->UpdateMosaics(value);
        LogCall("UpdateMosaics h=%d value=%d", handle, value);
        return 0;
    });
}

int AVSHOW_DWSetRClickPt(int handle, int x, int y)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SetRClickPt h=%d x=%d y=%d", handle, x, y);
        return draw->RemoveMosaicAt(x, y);
    });
}

int AVSHOW_SplitScreen(int handle, int mode)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        LogCall("SplitScreen h=%d mode=%d", handle, mode);
        return draw->SetSplit(mode);
    });
}

int AVSHOW_DWSetDisplayCB(int handle, void* user, AVSHOW_DisplayCB callback)
{
    return WithDraw(handle, [&](const std::shared_ptr<CDrawHandle>& draw) {
        draw->SetDisplayCallback(user, callback);
        LogCall("SetDisplayCB h=%d %s", handle, callback != nullptr ? "set" : "none");
        return 0;
    });
}

// Fixed answers: there is no Direct3D path, and both DXVA2 calls always fail.
int AVSHOW_IsDrawD3D(int /*handle*/)
{
    return 0;
}

int AVSHOW_InitDxva2Device(int /*handle*/, int /*value*/)
{
    return 1;
}

int AVSHOW_Dxva2RetrieveData(int /*handle*/, int /*value1*/, int /*value2*/)
{
    return 1;
}

int AVSHOW_yv12_to_rgb24_c(std::uint8_t* dst, int dstStride, const std::uint8_t* y, const std::uint8_t* u,
                           const std::uint8_t* v, int yStride, int uvStride, int width, int height)
{
    // Unlike InitDraw, odd sizes pass here because the chroma width rounds up. For width 641,
    // uvStride must be at least 321 and dstStride at least 1923.
    if (dst == nullptr || y == nullptr || u == nullptr || v == nullptr || width < 2 || height < 2 ||
        width > kMaxPictureSide || height > kMaxPictureSide || yStride < width ||
        uvStride < (width + 1) / 2 || dstStride < width * 3)
        return 1;
    try {
        // A converter answer of false and any exception both become 1.
        return ConvertToBgr24(YuvPlanes{y, u, v, yStride, uvStride, width, height}, dst, dstStride) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

// Test reader. It gives null for an unknown handle and before the handle's first published
// picture.
std::shared_ptr<const ComposedPicture> FennardPicture(int handle)
{
    const std::shared_ptr<CDrawHandle> draw = Draws().Find(handle);
    return draw ? draw->Frame().picture : nullptr;
}

// Copies one OSD line from a Frame snapshot. It gives false for an unknown handle, a null out, or
// a line outside 0..15.
bool FennardOsdLine(int handle, int line, OsdLine* out)
{
    const std::shared_ptr<CDrawHandle> draw = Draws().Find(handle);
    if (!draw || out == nullptr || line < 0 || line >= kOsdLines) return false;
    *out = draw->Frame().osd[line];
    return true;
}

std::vector<std::string> FennardCallLog()
{
    // The log lives in the current presenter, so these helpers read and clear that presenter's
    // lines.
    return CurrentPresenter()->LogLines();
}

void FennardClearCallLog()
{
    CurrentPresenter()->ClearLog();
}
