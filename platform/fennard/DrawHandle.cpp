/*
 * Keeps one drawing handle's state under two locks. Settings calls touch only m_stateLock. Draw
 * takes m_drawLock, copies the settings under a short m_stateLock hold, composes without that
 * lock, and then swaps the result into m_front. The previous front becomes m_spare for reuse once
 * nothing else holds it. Prepare must succeed before Draw, and Release clears the size so Draw
 * answers 1 until Prepare runs again.
 */
#include "DrawHandle.h"

#include "WatermarkPicture.h"

#include <algorithm>

void CDrawHandle::SetWindow(HWND wnd)
{
    std::lock_guard guard(m_stateLock);
    m_wnd = wnd;
}

HWND CDrawHandle::Window() const
{
    std::lock_guard guard(m_stateLock);
    return m_wnd;
}

void CDrawHandle::SetChannel(int channel)
{
    std::lock_guard guard(m_stateLock);
    m_channel = channel;
}

// Sides must be even and within 2..8192: 1920x1080 passes and 1919 fails. The size is written
// under the draw lock because Draw reads it there.
int CDrawHandle::Prepare(int width, int height)
{
    if (width < 2 || height < 2 || width > kMaxPictureSide || height > kMaxPictureSide || width % 2 != 0 ||
        height % 2 != 0)
        return 1;
    std::lock_guard guard(m_drawLock);
    m_width = width;
    m_height = height;
    return 0;
}

void CDrawHandle::Release()
{
    std::lock_guard guard(m_drawLock);
    // Settings such as window, view, mosaics and texts are left untouched.
    m_composer.Reset();
    m_width = m_height = 0;
}

int CDrawHandle::Draw(const YuvPlanes& given, std::int64_t pts)
{
    std::lock_guard draw(m_drawLock);
    YuvPlanes planes = given;
    // The caller's width and height are ignored in favour of the prepared ones.
    planes.width = m_width;
    planes.height = m_height;
    // A prepared width is even, so m_width / 2 is the exact chroma width.
    if (m_width == 0 || planes.y == nullptr || planes.u == nullptr || planes.v == nullptr ||
        planes.yStride < m_width || planes.uvStride < m_width / 2)
        return 1;

    ViewSettings view;
    std::vector<ViewRect> mosaics;
    RECT client{};
    {
        std::lock_guard state(m_stateLock);
        view = m_view;
        if (m_mosaicsShown) mosaics = m_mosaics;
        // With no window, or a failed GetClientRect, the call answers 0 without composing, and
        // m_front keeps the older picture.
        if (m_wnd == nullptr || !GetClientRect(m_wnd, &client)) return 0;
    }
    if (client.right < 1 || client.bottom < 1) return 0;

    // A picture a painter still holds is never written: a new one is made
    // then. Once out of m_front no new holder can appear, so the count only
    // falls.
    std::shared_ptr<ComposedPicture> back = std::move(m_spare);
    // A use count above one means a Frame copy still holds this picture, so a fresh one is
    // allocated instead.
    if (!back || back.use_count() != 1) back = std::make_shared<ComposedPicture>();
    // On failure back is dropped, and m_spare, already moved out, is empty, so the next Draw
    // allocates.
    if (!m_composer.Compose(planes, view, mosaics, ActiveWatermark(), client.right, client.bottom, *back))
        return 1;
    back->pts = pts;
    std::shared_ptr<const ComposedPicture> published = std::move(back);
    {
        std::lock_guard state(m_stateLock);
        // The swap happens under the state lock, so Frame sees either the old picture or the new
        // one. published then holds the previous front.
        std::swap(m_front, published);
    }
    // The previous front becomes the spare; it is written again only if the check above finds no
    // other holder by then.
    m_spare = std::const_pointer_cast<ComposedPicture>(std::move(published));
    return 0;
}

int CDrawHandle::SetOsdText(int line, const char* text, int x, int y, int position, COLORREF colour)
{
    if (line < 0 || line >= kOsdLines) return 1;
    std::lock_guard guard(m_stateLock);
    OsdLine& osd = m_osd[line];
    // A null text becomes empty, which clears the line.
    osd.text.assign(text != nullptr ? text : "");
    if (osd.text.size() > kMaxOsdText) osd.text.resize(kMaxOsdText);
    osd.x = x;
    osd.y = y;
    osd.position = position;
    osd.colour = colour;
    return 0;
}

void CDrawHandle::SetPlayRect(const RECT* rect)
{
    std::lock_guard guard(m_stateLock);
    m_view.hasPlayRect = rect != nullptr;
    m_view.playRect = rect != nullptr ? *rect : RECT{};
}

void CDrawHandle::SetMirrored(bool mirrored)
{
    std::lock_guard guard(m_stateLock);
    m_view.mirrored = mirrored;
}

int CDrawHandle::SetZoom(int x, int y, int factor)
{
    if (x < 0 || x > 1000 || y < 0 || y > 1000 || factor < kNoZoom || factor > kMaxZoom) return 1;
    std::lock_guard guard(m_stateLock);
    m_view.zoom = factor;
    m_view.zoomX = x;
    m_view.zoomY = y;
    ClampZoomCentre(m_view);
    return 0;
}

int CDrawHandle::SetOffsetStart(int active, int x, int y)
{
    std::lock_guard guard(m_stateLock);
    // Stores the current zoom centre as the drag's origin. An active value of 0 ends the drag,
    // because SetOffsetEnd then answers 1.
    m_pan = PanState{active != 0, x, y, m_view.zoomX, m_view.zoomY};
    return 0;
}

int CDrawHandle::SetOffsetEnd(int x, int y)
{
    std::lock_guard guard(m_stateLock);
    if (!m_pan.active) return 1;
    PanTo(m_view, m_pan, x, y);
    return 0;
}

int CDrawHandle::AddMosaic(const RECT& rect)
{
    // Right and bottom are exclusive, so an empty or inverted rectangle is rejected.
    const ViewRect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    if (area.w <= 0 || area.h <= 0) return 1;
    std::lock_guard guard(m_stateLock);
    if (m_mosaics.size() >= kMaxMosaics) return 1;
    m_mosaics.push_back(area);
    return 0;
}

void CDrawHandle::UpdateMosaics(int value)
{
    std::lock_guard guard(m_stateLock);
    // 0 clears the list and shows the now-empty set; 1 shows; any other value hides the list but
    // keeps it.
    if (value == 0) m_mosaics.clear();
    m_mosaicsShown = value == 0 || value == 1;
}

int CDrawHandle::RemoveMosaicAt(int x, int y)
{
    std::lock_guard guard(m_stateLock);
    // The point is mapped with the geometry stored in the last published picture, which is what
    // the user saw; with no picture yet the call answers 1.
    if (!m_front) return 1;
    const ComposedPicture& shown = *m_front;
    const POINT at = WindowToPicture(x, y, shown.source, shown.width, shown.height, shown.mirrored);
    // Only the first matching mosaic is erased, so each overlapping one needs its own click.
    auto hit = std::find_if(m_mosaics.begin(), m_mosaics.end(), [at](const ViewRect& r) {
        return at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h;
    });
    if (hit == m_mosaics.end()) return 1;
    m_mosaics.erase(hit);
    return 0;
}

int CDrawHandle::SetSplit(int mode)
{
    if (mode < 0 || mode > 4) return 1;
    std::lock_guard guard(m_stateLock);
    m_view.split = mode;
    return 0;
}

void CDrawHandle::SetDisplayCallback(void* user, AVSHOW_DisplayCB callback)
{
    std::lock_guard guard(m_stateLock);
    m_user = user;
    m_callback = callback;
}

DrawFrame CDrawHandle::Frame() const
{
    std::lock_guard guard(m_stateLock);
    // The copy is taken under the state lock, so the picture, texts, callback and channel form one
    // consistent set; the picture itself is shared, not copied.
    return DrawFrame{m_front, m_osd, m_callback, m_user, m_channel};
}
