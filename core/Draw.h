#pragma once

// A channel's display: one drawing handle of the display library and one
// call per drawing operation. Each operation answers the library's result
// unless noted. Thread-safe as the library is: the channel thread draws,
// application threads change the view.

#include "AVShow.h"

#include <cstdint>

class CDraw
{
public:
    CDraw();
    virtual ~CDraw();
    CDraw(const CDraw&) = delete;
    CDraw& operator=(const CDraw&) = delete;

    // Also remembers the window.
    int SetHwnd(HWND wnd);
    HWND GetHwnd() const { return m_hwnd; }
    int GetHandle() const { return m_handle; }
    int SetIndex(int channel);
    int InitDraw(int width, int height);
    int FreeDraw();
    // 0 drawn; otherwise the caller frees the drawing and prepares it again
    // at the next picture.
    int DrawYUV420(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v,
                   int uvStride, int redraw, std::int64_t pts);
    int AdjustedWnd();
    int SetOSDText(int line, const char* text, int x, int y, int value, COLORREF colour);
    // The recording's watermark verdict on text line 5: white when valid,
    // red otherwise (an empty text clears the line).
    void SetWaterMarkText(const char* text, int valid);
    int SetPlayRect(const RECT* rect);
    int SetMirrorMode(int mode);
    int SetZoom(int x, int y, int factor);
    int SetMosaics(int left, int top, int right, int bottom);
    int SetRClickPt(int x, int y);
    int UpdateMosaics(int value);
    int SetOffsetStart(int active, int x, int y);
    int SetOffsetEnd(int x, int y);
    int SplitScreen(int mode);
    int SetDisplayCB(void* user, AVSHOW_DisplayCB callback);
    int IsDrawD3D();
    int InitDxva2Device(int value);
    int Dxva2RetrieveData(int value1, int value2);

private:
    HWND m_hwnd = nullptr; // the window as last given; set at channel open
    int m_handle = 0;      // the library's drawing handle, for the object's life
};
