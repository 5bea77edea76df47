#pragma once

// A scrolling strip of thumbnail items: each item a picture with a caption
// line under it, in a 1-pixel grey frame. The items are drawn once into an
// off-screen picture of the whole strip (LoadItems); painting copies the
// visible window of it and marks the hover item (dark frame) and the
// selected item (red frame), so scrolling never touches the picture files.
// The strip runs across (horizontal) or down (vertical) the items area,
// which leaves 24 pixels of background at both ends; pictures are 16:9.
//
// Notifications, posted to the notify window:
// - selection changed (a press on another item): wParam the new index;
// - activation (a double click on an item): wParam the selected index;
// - visible range (after a wheel step): wParam the first, lParam the last
//   visible item number;
// and WM_CHANNEL_MENU to the application's main window (the top-level
// window) for a right click on an item: wParam the item's index.
//
// The arithmetic of the strip (item metrics, hit test, scroll limits,
// visible share and range) is the pure Geometry, so layouts and tests need
// no window.
//
// Thread: the user-interface thread.

#include "MemDC.h"
#include "Wnd.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CImgBase;

class CWndPicker : public mfcx::Wnd
{
public:
    // One thumbnail: its picture file (UTF-8 path; a file that does not
    // load leaves the picture area empty), its caption, two numbers of the
    // owner, handed back on activation, and marks (such as "Cut short"),
    // each on a band of its own over the picture's foot: the caption line
    // is too narrow to hold them beside the caption.
    struct Item
    {
        std::string picture;
        QString caption;
        int first = 0;
        int second = 0;
        QStringList marks;
    };

    static constexpr int kEndMargin = 24; // background at both ends of the strip
    static constexpr int kCaptionHeight = 16;
    static constexpr int kWheelStep = 20; // pixels; a wheel notch scrolls two steps

    // Where the items lie for a client rectangle and an item count.
    struct Geometry
    {
        bool vertical = false;
        mfcx::Rect items;   // the items area, in client coordinates
        int itemWidth = 80; // one item, frame included
        int itemHeight = 80;
        mfcx::Rect picture; // inside an item
        mfcx::Rect caption; // inside an item
        int count = 0;

        // The item's size along the strip, and the gap after it (1 pixel
        // across, 2 down).
        int ItemLength() const { return vertical ? itemHeight : itemWidth; }
        int Gap() const { return vertical ? 2 : 1; }
        int Pitch() const { return ItemLength() + Gap(); }
        int VisibleLength() const { return std::max(0, vertical ? items.Height() : items.Width()); }
        // The length of the rendered strip: the items and the gaps between
        // them (0 without items).
        int ContentLength() const;
        // The part of the strip the items area shows, as a share of the
        // whole: 1 when everything fits (or there is nothing to show).
        double VisibleShare() const;
        // The offset held to the strip: 0 .. content - visible.
        int ClampOffset(int offset) const;
        // The index under a client point at the scroll offset; -1 outside
        // the items area. May be past the last item.
        int IndexAt(int offset, mfcx::Point point) const;
        // The offset that shows item `index` (held to the items) whole,
        // moving as little as possible from `offset`.
        int OffsetToShow(int offset, int index) const;
        // The item numbers of WM_PICKER_RANGE at an offset.
        std::pair<int, int> RangeAt(int offset) const;
        // The item's frame in strip coordinates.
        mfcx::Rect ItemRect(int index) const;
        // The size of the rendered strip.
        mfcx::Size StripSize() const;
    };
    // The items area for the client rectangle and the item metrics of it;
    // an empty items area keeps the metrics of `before`. Metrics that
    // would leave an item no pixel (a strip too thin) are zero, so nothing
    // is drawn or hit.
    static Geometry LayoutFor(const mfcx::Rect& client, bool vertical, const Geometry& before);

    explicit CWndPicker(QWidget* parent = nullptr);

    void AddItem(const Item& item);
    // Removes the items; the strip shows its background only.
    void RemoveAllItems();
    // Removes the items and the rendered strip; when `index` is below the
    // selection, the selection, hover and scroll offset return to 0 (a
    // list of `index` items would not hold the selection).
    void ClearItems(int index);
    // Renders every item into the strip picture (nothing without items or
    // window) and repaints.
    void LoadItems();
    // A copy of item i; an empty item for an invalid index.
    Item GetItem(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Selects a valid index other than the selection: repaints and posts the
    // selection message. False when nothing changed.
    bool SetCurSel(int index);
    int GetCurSel() const { return m_selected; }
    int GetHover() const { return m_hover; }
    // Scrolls so that item i is wholly visible.
    void EnsureVisible(int index);
    // Scrolls to the offset (held to the strip); false when the strip
    // fits the items area and does not scroll.
    bool ScrollTo(int offset);
    int GetOffset() const { return m_offset; }
    // Stores the direction; the next layout uses it.
    void SetVertical(int vertical) { m_geometry.vertical = vertical != 0; }
    void SetNotify(HWND window, UINT activate, UINT selChanged, UINT range);
    const Geometry& GetGeometry() const { return m_geometry; }
    double GetVisibleShare() const { return m_geometry.VisibleShare(); }
    bool IsLoaded() const { return m_loaded; }
    // The item metrics again from the client rectangle, then LoadItems.
    void Relayout();

protected:
    void OnPaint(mfcx::DC& dc) override;
    void OnSize(int width, int height) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;
    void OnRButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    bool OnMouseWheel(UINT flags, int delta, mfcx::Point point) override;

private:
    bool IsValid(int index) const { return index >= 0 && index < GetItemCount(); }
    void Post(UINT message, WPARAM wParam, LPARAM lParam = 0) const;
    // The item with its picture (null: none) at its place in the strip.
    void RenderItem(mfcx::DC& dc, const Item& item, int index, CImgBase* picture) const;
    void DrawMark(mfcx::DC& dc, int index, COLORREF colour) const;
    // Selects the index under the point and makes it visible; the index,
    // or -1 when the point is on no item.
    int PickAt(mfcx::Point point);

    std::vector<Item> m_items;
    Geometry m_geometry;
    int m_selected = 0;
    int m_hover = 0;
    int m_offset = 0;                     // pixels along the strip
    std::unique_ptr<mfcx::MemDC> m_strip; // the rendered items, while loaded
    bool m_loaded = false;
    HWND m_notify = nullptr;
    UINT m_activateMessage = 0;
    UINT m_selChangedMessage = 0;
    UINT m_rangeMessage = 0;
};
