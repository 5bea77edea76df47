/*
 * Implements the thumbnail strip. Geometry turns the client rectangle and item count into item
 * metrics, scroll limits and hit tests. LoadItems renders every item once into the off-screen
 * strip m_strip, and OnPaint only copies the part at m_offset and frames the hover and selected
 * items over it. m_loaded and m_strip together decide whether a rendered strip is shown, and
 * AddItem only records items, so LoadItems or Relayout must run before new items appear. Mouse
 * handlers select, scroll and post the notifications set by SetNotify.
 */
#include "WndPicker.h"

#include "DebugTrace.h"
#include "GdiHelpers.h"
#include "ImgBase.h"
#include "WindowMessages.h"

#include <QWidget>

#include <algorithm>
#include <map>

namespace {

constexpr COLORREF kBackground = RGB(242, 242, 242);
constexpr COLORREF kItemFrame = RGB(139, 139, 140);
constexpr COLORREF kCaptionColour = RGB(40, 40, 40);
constexpr COLORREF kHoverMark = RGB(40, 40, 40);
constexpr COLORREF kSelectedMark = RGB(255, 0, 0);
constexpr COLORREF kMarkBand = RGB(240, 140, 0); // as the control bar marks a cut
constexpr COLORREF kMarkText = RGB(255, 255, 255);
constexpr int kMarkBandHeight = 14;
// Width over height of the picture area; LayoutFor derives the picture's second side from the
// first with it.
constexpr double kPictureAspect = 1.7777777777777777;

// The temporary picture of one render, read from its file; given back to
// the library at the end.
struct RenderPicture
{
    explicit RenderPicture(const std::string& path) : image(CImgBase::SCreateImage())
    {
        // loaded is true only when the image object exists, the path is non-empty, the file loads
        // and it holds a picture; any failure leaves the item's picture area empty.
        loaded = image != nullptr && !path.empty() && image->LoadFile(path.c_str()) != 0 && image->HasPic() != 0;
    }
    ~RenderPicture() { CImgBase::SDeleteImage(image); }
    RenderPicture(const RenderPicture&) = delete;
    RenderPicture& operator=(const RenderPicture&) = delete;

    // The picture to draw; null when there is none.
    CImgBase* Shown() const { return loaded ? image : nullptr; }

    CImgBase* image;
    bool loaded = false;
};

} // namespace

int CWndPicker::Geometry::ContentLength() const
{
    // With itemWidth 162 across, the pitch is 163, so 3 items span 3 × 163 − 1 = 488 pixels, the
    // gap after the last left out.
    if (count <= 0 || ItemLength() <= 0) return 0;
    return count * Pitch() - Gap();
}

double CWndPicker::Geometry::VisibleShare() const
{
    if (count <= 0 || itemWidth <= 0 || ItemLength() <= 0 || VisibleLength() >= ContentLength()) return 1.0;
    // Divides by the item length without gaps: 300 visible pixels over 3 items 162 long give about
    // 0.62.
    return static_cast<double>(VisibleLength()) / ItemLength() / count;
}

mfcx::Size CWndPicker::Geometry::StripSize() const
{
    return vertical ? mfcx::Size(itemWidth, ContentLength()) : mfcx::Size(ContentLength(), itemHeight);
}

int CWndPicker::Geometry::ClampOffset(int offset) const
{
    // The upper bound is never below 0, so a strip shorter than the area pins the offset to 0;
    // content 488 and visible 300 allow 0 to 188.
    return std::clamp(offset, 0, std::max(0, ContentLength() - VisibleLength()));
}

int CWndPicker::Geometry::IndexAt(int offset, mfcx::Point point) const
{
    if (ItemLength() <= 0 || !items.Contains(point)) return -1;
    const int along = vertical ? point.y - items.top : point.x - items.left;
    // Integer division by the pitch counts a point on a gap with the item before it: offset 100
    // plus 70 along gives 170 / 163 = 1.
    return (offset + along) / Pitch();
}

int CWndPicker::Geometry::OffsetToShow(int offset, int index) const
{
    if (count <= 0 || ItemLength() <= 0) return offset;
    // With pitch 163, item 162 and visible 300, item 2 spans 326 to 488: from offset 0 its end is
    // past 300, giving 488 − 300 = 188; from offset 400 its start lies before it, giving 326.
    const int start = std::clamp(index, 0, count - 1) * Pitch();
    const int end = start + ItemLength();
    if (start < offset) return start;
    if (end > offset + VisibleLength()) return end - VisibleLength();
    return offset;
}

std::pair<int, int> CWndPicker::Geometry::RangeAt(int offset) const
{
    // Counted by the item length without the gap, as the slider expects.
    const int length = ItemLength();
    if (length <= 0) return {0, 0};
    // first is the 1-based number of the first item starting at or after the offset, last that of
    // the last item ending by the visible end; with length 162 and visible 300, offset 0 gives (1,
    // 1) and offset 100 gives (2, 2).
    return {offset / length + (offset % length == 0 ? 1 : 2), (offset + VisibleLength()) / length};
}

mfcx::Rect CWndPicker::Geometry::ItemRect(int index) const
{
    const int at = index * Pitch();
    return vertical ? mfcx::Rect(0, at, itemWidth, at + itemHeight)
                    : mfcx::Rect(at, 0, at + itemWidth, itemHeight);
}

CWndPicker::Geometry CWndPicker::LayoutFor(const mfcx::Rect& client, bool vertical, const Geometry& before)
{
    // Copying before keeps count, and when the items area comes out empty it also keeps the
    // previous item metrics.
    Geometry layout = before;
    layout.vertical = vertical;
    layout.items =
        vertical ? mfcx::Rect(client.left, client.top + kEndMargin, client.right, client.bottom - kEndMargin)
                 : mfcx::Rect(client.left + kEndMargin, client.top, client.right - kEndMargin, client.bottom);
    if (layout.items.IsEmpty()) return layout;
    if (vertical) {
        const int w = layout.items.Width();
        // Down the strip the width is given: w 180 leaves 178 between the side frame lines, a
        // picture 178 / 1.78 = 100 high and an item 100 + 16 = 116 high.
        const int a = static_cast<int>((w - 2) / kPictureAspect);
        layout.itemWidth = w;
        layout.itemHeight = a + kCaptionHeight;
        layout.picture = mfcx::Rect(1, 0, w - 1, a);
        layout.caption = mfcx::Rect(1, a, w - 1, a + kCaptionHeight);
        // Under 3 pixels wide there is no picture column left between the two frame lines.
        if (a < 0 || w < 3) layout.itemWidth = layout.itemHeight = 0;
    } else {
        const int h = layout.items.Height();
        // Across the strip the height is given: h 116 leaves 100 above the caption, a picture 177
        // wide and an item 179 wide with its two frame columns.
        const int a = static_cast<int>((h - kCaptionHeight) * kPictureAspect);
        layout.itemWidth = a + 2;
        layout.itemHeight = h;
        layout.picture = mfcx::Rect(1, 0, a + 1, h - kCaptionHeight);
        layout.caption = mfcx::Rect(1, h - kCaptionHeight, a + 1, h);
        // Too thin for a picture: no item, rather than a pitch of 0 or less.
        if (a < 0) layout.itemWidth = layout.itemHeight = 0;
    }
    return layout;
}

CWndPicker::CWndPicker(QWidget* parent) : mfcx::Wnd(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void CWndPicker::AddItem(const Item& item)
{
    m_items.push_back(item);
    // Only the count changes: no render and no repaint until the next LoadItems or Relayout.
    m_geometry.count = GetItemCount();
}

void CWndPicker::RemoveAllItems()
{
    m_items.clear();
    m_geometry.count = 0;
    // The old strip object is kept but no longer shown, since OnPaint requires m_loaded.
    m_loaded = false;
    Invalidate();
}

void CWndPicker::ClearItems(int index)
{
    m_items.clear();
    m_geometry.count = 0;
    m_strip.reset();
    m_loaded = false;
    if (index < m_selected) m_selected = m_hover = m_offset = 0;
    Invalidate();
}

CWndPicker::Item CWndPicker::GetItem(int index) const
{
    return IsValid(index) ? m_items[index] : Item{};
}

void CWndPicker::SetNotify(HWND window, UINT activate, UINT selChanged, UINT range)
{
    m_notify = window;
    m_activateMessage = activate;
    m_selChangedMessage = selChanged;
    m_rangeMessage = range;
}

void CWndPicker::Post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    // A null window, or a message left at 0, posts nothing.
    if (m_notify != nullptr && message != 0) mfcx::PostMsg(m_notify, message, wParam, lParam);
}

void CWndPicker::Relayout()
{
    // Count and direction come from the current geometry; only the items area and the item metrics
    // are worked out again.
    m_geometry = LayoutFor(GetClientRect(), m_geometry.vertical, m_geometry);
    // A resize along the strip keeps the items' size: the strip drawn stays
    // valid, and drawing it again would read every item's picture again.
    if (m_loaded && m_strip != nullptr && m_strip->GetSize().cx == m_geometry.StripSize().cx &&
        m_strip->GetSize().cy == m_geometry.StripSize().cy) {
        Invalidate();
        return;
    }
    // LoadItems returns early without items, without a window or with zero metrics, and then
    // leaves the strip and m_loaded as they were.
    LoadItems();
}

void CWndPicker::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    Relayout();
}

void CWndPicker::LoadItems()
{
    // Zero metrics are LayoutFor's mark of a strip too thin for an item.
    if (m_items.empty() || !IsCreated() || m_geometry.itemWidth <= 0 || m_geometry.itemHeight <= 0) return;
    const mfcx::Size size = m_geometry.StripSize();
    auto strip = std::make_unique<mfcx::MemDC>(size);
    strip->FillSolidRect(mfcx::Rect(0, 0, size.cx, size.cy), kBackground);
    // The caption font is selected into the strip once, so every RenderItem call draws its caption
    // with it.
    strip->SelectFont(CreateUiFont(10, 400));
    strip->SetTextColor(kCaptionColour);
    strip->SetBkMode(mfcx::BkMode::Transparent);
    // Each picture is read once: the placeholders share one.
    std::map<std::string, std::unique_ptr<RenderPicture>> pictures;
    for (int i = 0; i < GetItemCount(); ++i) {
        // operator[] inserts an empty slot on a path's first visit, which the next line fills; all
        // pictures are freed when the map goes out of scope after the loop.
        std::unique_ptr<RenderPicture>& picture = pictures[m_items[i].picture];
        if (!picture) picture = std::make_unique<RenderPicture>(m_items[i].picture);
        RenderItem(*strip, m_items[i], i, picture->Shown());
    }
    // The new strip replaces the old one only after every item has been drawn.
    m_strip = std::move(strip);
    m_loaded = true;
    Invalidate();
    DebugTrace("CWndPicker::LoadItems()");
}

void CWndPicker::RenderItem(mfcx::DC& dc, const Item& item, int index, CImgBase* picture) const
{
    const Geometry& g = m_geometry;
    const mfcx::Rect frame = g.ItemRect(index);
    // at is the item's start along the strip, used to move the item-relative picture and caption
    // rectangles into strip coordinates.
    const int at = index * g.Pitch();
    // Across, the item's parts sit 2 pixels lower; down, 1 pixel to the right.
    const int dx = g.vertical ? 1 : at;
    const int dy = g.vertical ? at : 2;
    const mfcx::Rect pictureRect = g.picture.Offset(dx, dy);
    if (picture != nullptr) picture->Draw(&dc.Painter(), pictureRect, nullptr);
    dc.DrawText(item.caption, g.caption.Offset(dx, dy),
                mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextLeft);
    // The marks stand over the picture's foot, the last one lowest.
    int bottom = pictureRect.bottom;
    // Walking from the last mark puts it lowest; on a picture 90 high six bands of 14 fit, and any
    // further marks are not drawn.
    for (auto mark = item.marks.rbegin(); mark != item.marks.rend() && bottom - kMarkBandHeight >= pictureRect.top;
         ++mark) {
        const mfcx::Rect band(pictureRect.left, bottom - kMarkBandHeight, pictureRect.right, bottom);
        dc.FillSolidRect(band, kMarkBand);
        dc.SaveDC();
        dc.SetTextColor(kMarkText);
        // Elided to the band width less the 2-pixel inset on each side.
        dc.DrawText(dc.Painter().fontMetrics().elidedText(*mark, Qt::ElideRight, band.Width() - 4),
                    band.Deflate(2, 0), mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextLeft);
        dc.RestoreDC();
        bottom = band.top;
    }
    DrawRectFrame(dc, frame.left, frame.top, frame.right, frame.bottom, kItemFrame);
}

void CWndPicker::DrawMark(mfcx::DC& dc, int index, COLORREF colour) const
{
    if (!IsValid(index)) return;
    const Geometry& g = m_geometry;
    const mfcx::Rect item = g.ItemRect(index);
    // From strip to client coordinates.
    const mfcx::Rect shown = g.vertical ? item.Offset(g.items.left, g.items.top - m_offset)
                                        : item.Offset(g.items.left - m_offset, g.items.top);
    // An item wholly outside the items area, scrolled away or beyond either end, draws nothing.
    if (shown.Intersect(g.items).IsEmpty()) return;
    dc.SaveDC();
    // The clip keeps a partly visible frame out of the end margins.
    dc.IntersectClipRect(g.items);
    DrawRectFrame(dc, shown.left, shown.top, shown.right, shown.bottom, colour);
    dc.RestoreDC();
}

void CWndPicker::OnPaint(mfcx::DC& dc)
{
    FillSolidRect(dc, GetClientRect(), kBackground);
    // Before LoadItems, or after the items were removed, only the background shows.
    if (!m_loaded || m_strip == nullptr) return;
    const Geometry& g = m_geometry;
    const mfcx::Size size = m_strip->GetSize();
    // The visible window of the strip, no longer than what is left of it.
    if (g.vertical) {
        // The copy length along the strip is what remains past the offset, held between 0 and the
        // area's length.
        dc.BitBlt(g.items.left, g.items.top, std::min(size.cx, g.items.Width()),
                  std::clamp(size.cy - m_offset, 0, g.items.Height()), *m_strip, 0, m_offset);
    } else {
        dc.BitBlt(g.items.left, g.items.top, std::clamp(size.cx - m_offset, 0, g.items.Width()),
                  std::min(size.cy, g.items.Height()), *m_strip, m_offset, 0);
    }
    DrawMark(dc, m_hover, kHoverMark);
    DrawMark(dc, m_selected, kSelectedMark);
}

bool CWndPicker::ScrollTo(int offset)
{
    // A strip that fits never scrolls, and m_offset is left untouched.
    if (m_geometry.VisibleLength() >= m_geometry.ContentLength()) return false;
    const int clamped = m_geometry.ClampOffset(offset);
    if (clamped != m_offset) {
        m_offset = clamped;
        // Only the items area is repainted; the end margins do not change with the offset.
        InvalidateRect(m_geometry.items);
    }
    return true;
}

void CWndPicker::EnsureVisible(int index)
{
    ScrollTo(m_geometry.OffsetToShow(m_offset, index));
}

bool CWndPicker::SetCurSel(int index)
{
    // Pressing the item already selected posts nothing.
    if (!IsValid(index) || index == m_selected) return false;
    m_selected = index;
    InvalidateRect(m_geometry.items);
    Post(m_selChangedMessage, static_cast<WPARAM>(index));
    return true;
}

int CWndPicker::PickAt(mfcx::Point point)
{
    const int index = m_geometry.IndexAt(m_offset, point);
    if (!IsValid(index)) return -1;
    // A partly hidden item that is clicked is first scrolled fully into view, then selected.
    EnsureVisible(index);
    SetCurSel(index);
    return index;
}

void CWndPicker::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // The press takes the keyboard focus as a mouse focus change before selecting.
    setFocus(Qt::MouseFocusReason);
    PickAt(point);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndPicker::OnLButtonDblClk(UINT flags, mfcx::Point point)
{
    // Only a double click on an item plays it (the press before selected
    // it); one on the empty end of the strip does nothing.
    if (IsValid(m_geometry.IndexAt(m_offset, point)) && IsValid(m_selected))
        Post(m_activateMessage, static_cast<WPARAM>(m_selected));
    mfcx::Wnd::OnLButtonDblClk(flags, point);
}

void CWndPicker::OnRButtonDown(UINT flags, mfcx::Point point)
{
    const int index = PickAt(point);
    // PickAt has just selected any valid item under the point, so every press on an item passes; a
    // press beside the items posts nothing.
    if (index >= 0 && index == m_selected) {
        // window() is the top-level widget; when the picker is itself top-level no menu message is
        // posted.
        if (mfcx::WndCore* main = mfcx::WndCore::FromWidget(window()); main != nullptr && main != this)
            mfcx::PostMsg(main->GetSafeHwnd(), WM_CHANNEL_MENU, static_cast<WPARAM>(index), 0);
    }
    mfcx::Wnd::OnRButtonDown(flags, point);
}

void CWndPicker::OnMouseMove(UINT flags, mfcx::Point point)
{
    const int index = m_geometry.IndexAt(m_offset, point);
    // A point outside the items area (-1) leaves the last hover in place; an index past the last
    // item may be stored, but DrawMark skips it.
    if (index >= 0 && index != m_hover) {
        m_hover = index;
        InvalidateRect(m_geometry.items);
    }
    mfcx::Wnd::OnMouseMove(flags, point);
}

bool CWndPicker::OnMouseWheel(UINT, int delta, mfcx::Point)
{
    if (delta == 0) return true;
    // A positive delta scrolls toward the start of the strip.
    const int step = delta > 0 ? -kWheelStep : kWheelStep;
    ScrollTo(m_offset + step);
    ScrollTo(m_offset + step);
    // The range is posted after every non-zero wheel turn, even when the strip fits or was already
    // at an end.
    const auto [first, last] = m_geometry.RangeAt(m_offset);
    Post(m_rangeMessage, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
    return true;
}
