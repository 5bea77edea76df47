#pragma once

// One drawing handle: its settings, the composer and the last composed
// picture. Settings calls take only the state lock, so they never wait for a
// conversion; drawing takes the draw lock and then, briefly, the state lock
// (that order only). No lock is held while calling out.

#include "AVShow.h"
#include "DrawGeometry.h"
#include "PictureCompose.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int kOsdLines = 16;
inline constexpr int kMaxMosaics = 16;
inline constexpr int kMaxPictureSide = 8192;
inline constexpr size_t kMaxOsdText = 255; // bytes

struct OsdLine
{
    std::string text; // empty: nothing shown
    int x = 0;
    int y = 0;
    int position = 0;
    COLORREF colour = 0;
};

// What a presenter needs to show the handle once.
struct DrawFrame
{
    std::shared_ptr<const ComposedPicture> picture; // null until the first picture
    std::array<OsdLine, kOsdLines> osd;
    AVSHOW_DisplayCB callback = nullptr;
    void* user = nullptr;
    int channel = 0;
};

class CDrawHandle
{
public:
    void SetWindow(HWND wnd);
    HWND Window() const;
    void SetChannel(int channel);
    int Prepare(int width, int height);
    void Release();
    // 0 drawn (or no window to draw into), 1 failure.
    int Draw(const YuvPlanes& planes, std::int64_t pts);

    int SetOsdText(int line, const char* text, int x, int y, int position, COLORREF colour);
    void SetPlayRect(const RECT* rect);
    void SetMirrored(bool mirrored);
    int SetZoom(int x, int y, int factor);
    int SetOffsetStart(int active, int x, int y);
    int SetOffsetEnd(int x, int y);
    int AddMosaic(const RECT& rect);
    void UpdateMosaics(int value);
    int RemoveMosaicAt(int x, int y);
    int SetSplit(int mode);
    void SetDisplayCallback(void* user, AVSHOW_DisplayCB callback);

    DrawFrame Frame() const;

private:
    mutable std::mutex m_drawLock;
    // Guarded by m_drawLock.
    CPictureComposer m_composer;
    std::shared_ptr<ComposedPicture> m_spare; // the picture shown before m_front
    int m_width = 0;                          // prepared picture size; 0 while not prepared
    int m_height = 0;

    mutable std::mutex m_stateLock;
    // Guarded by m_stateLock.
    HWND m_wnd = nullptr;
    int m_channel = 0;
    ViewSettings m_view;
    PanState m_pan;
    std::vector<ViewRect> m_mosaics;
    bool m_mosaicsShown = true;
    std::array<OsdLine, kOsdLines> m_osd;
    AVSHOW_DisplayCB m_callback = nullptr;
    void* m_user = nullptr;
    std::shared_ptr<const ComposedPicture> m_front; // shown; never written once published
};
