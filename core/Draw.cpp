/*
 * Wraps one drawing handle of the display library. The constructor opens the handle and the
 * destructor closes it. Every other method passes that handle, with its own arguments, to the
 * matching AVSHOW_ call and hands back the library's result; only SetWaterMarkText drops it.
 * Nothing is checked here, so the ranges of the arguments are the library's.
 */
#include "Draw.h"

namespace {

constexpr int kWatermarkLine = 5;
// In COLORREF's 0x00BBGGRR layout, these two values are white and pure red.
constexpr COLORREF kValidColour = 0xFFFFFF;
constexpr COLORREF kInvalidColour = 0x0000FF;

} // namespace

CDraw::CDraw()
{
    AVSHOW_DWOpenDraw(&m_handle);
}

CDraw::~CDraw()
{
    AVSHOW_DWCloseDraw(m_handle);
    m_handle = 0;
}

int CDraw::SetHwnd(HWND wnd)
{
    // The window is stored before the library is asked, so GetHwnd answers the window last given
    // even when the library refused it.
    m_hwnd = wnd;
    return AVSHOW_DWSetHwnd(m_handle, wnd);
}

int CDraw::SetIndex(int channel)
{
    return AVSHOW_DWSetIndex(m_handle, channel);
}

int CDraw::InitDraw(int width, int height)
{
    return AVSHOW_DWInitDraw(m_handle, width, height, 0);
}

int CDraw::FreeDraw()
{
    return AVSHOW_DWFreeDraw(m_handle);
}

int CDraw::DrawYUV420(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v,
                      int uvStride, int redraw, std::int64_t pts)
{
    return AVSHOW_DWDrawYUV420(m_handle, y, yStride, u, v, uvStride, redraw, pts);
}

int CDraw::AdjustedWnd()
{
    return AVSHOW_DWAdjustedWnd(m_handle);
}

int CDraw::SetOSDText(int line, const char* text, int x, int y, int value, COLORREF colour)
{
    return AVSHOW_DWSetOSDText(m_handle, line, text, x, y, value, colour);
}

void CDraw::SetWaterMarkText(const char* text, int valid)
{
    AVSHOW_DWSetOSDText(m_handle, kWatermarkLine, text, 20, 10, 0,
                        valid != 0 ? kValidColour : kInvalidColour);
}

int CDraw::SetPlayRect(const RECT* rect)
{
    return AVSHOW_DWSetPlayRect(m_handle, rect);
}

int CDraw::SetMirrorMode(int mode)
{
    return AVSHOW_DWSetMirrorMode(m_handle, mode);
}

int CDraw::SetZoom(int x, int y, int factor)
{
    return AVSHOW_DWSetZoom(m_handle, x, y, factor);
}

int CDraw::SetMosaics(int left, int top, int right, int bottom)
{
    // The four sides become a RECT in its member order (left, top, right, bottom) and are passed
    // by value.
    return AVSHOW_DWSetMosaics(m_handle, RECT{left, top, right, bottom});
}

int CDraw::SetRClickPt(int x, int y)
{
    return AVSHOW_DWSetRClickPt(m_handle, x, y);
}

int CDraw::UpdateMosaics(int value)
{
    return AVSHOW_DWUpdateMosaics(m_handle, value);
}

int CDraw::SetOffsetStart(int active, int x, int y)
{
    return AVSHOW_DWSetOffsetStart(m_handle, active, x, y);
}

int CDraw::SetOffsetEnd(int x, int y)
{
    return AVSHOW_DWSetOffsetEnd(m_handle, x, y);
}

int CDraw::SplitScreen(int mode)
{
    return AVSHOW_SplitScreen(m_handle, mode);
}

int CDraw::SetDisplayCB(void* user, AVSHOW_DisplayCB callback)
{
    return AVSHOW_DWSetDisplayCB(m_handle, user, callback);
}

int CDraw::IsDrawD3D()
{
    return AVSHOW_IsDrawD3D(m_handle);
}

int CDraw::InitDxva2Device(int value)
{
    return AVSHOW_InitDxva2Device(m_handle, value);
}

int CDraw::Dxva2RetrieveData(int value1, int value2)
{
    return AVSHOW_Dxva2RetrieveData(m_handle, value1, value2);
}
