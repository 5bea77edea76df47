/*
 * Lays out a thumbnail strip and a slider beside it, keeps the slider's range and thumb in step
 * with the strip, and turns the strip's notifications into messages for one target window. Both
 * children post to this window and OnMessage routes their messages: slider moves scroll the strip,
 * wheel ranges move the slider, and selection and activation go on to the target. The layout,
 * visible count, slider maximum and slider-to-item mapping are static, so they can be checked
 * without windows.
 */
#include "WndPickerManager.h"

#include "GdiHelpers.h"
#include "WindowMessages.h"

#include <QWidget>

#include <algorithm>

namespace {

constexpr COLORREF kBackground = RGB(242, 242, 242);
// The slider runs along the strip's items area: the mean of its two end
// margins off each end.
constexpr int kSliderInset = CWndPicker::kEndMargin;

} // namespace

CWndPickerManager::CWndPickerManager(QWidget* parent) : mfcx::Wnd(parent) {}

CWndPickerManager::Layout CWndPickerManager::LayoutFor(const mfcx::Rect& client, bool vertical,
                                                       bool sliderShown)
{
    // The slider band is reserved only while the slider is shown; the slider is 2 pixels thinner
    // than the band.
    const int b = sliderShown ? kSliderBand : 0;
    const int thickness = std::max(0, b - 2);
    Layout layout;
    if (vertical) {
        layout.picker =
            mfcx::Rect(client.left, client.top, client.left + client.Width() - 2 - b, client.bottom);
        const int x = client.right - b;
        layout.slider = mfcx::Rect(x, client.top + kSliderInset, x + thickness, client.bottom - kSliderInset);
    } else {
        layout.picker =
            mfcx::Rect(client.left, client.top, client.right, client.top + client.Height() - 2 - b);
        const int y = client.bottom - b;
        layout.slider = mfcx::Rect(client.left + kSliderInset, y, client.right - kSliderInset, y + thickness);
    }
    return layout;
}

int CWndPickerManager::VisibleCount(int sliderLength, int itemSize)
{
    // Each item counts with a 1-pixel gap: a 400-pixel slider and 162-pixel items give 400 / 163 =
    // 2; a negative length gives 0.
    return itemSize + 1 > 0 ? std::max(0, sliderLength) / (itemSize + 1) : 0;
}

int CWndPickerManager::SliderMaximum(int count, int visibleCount)
{
    // Never below 1: 10 items with 2 visible give 8, and 2 items with 4 visible give 1.
    return std::max(1, count - visibleCount);
}

int CWndPickerManager::ItemForSliderPos(int position, int count, int visibleCount)
{
    if (count <= 0) return 0;
    int item = position;
    if (item > 0) item += visibleCount;
    // Past position 0 the item is taken at the far end of the view: count 10, visible 2, position
    // 3 gives item 5; position 8 gives 10, over 0.97 of the count, so the last item, 9.
    if (static_cast<double>(item) / count > 0.97) item = count;
    return std::clamp(item, 0, count - 1);
}

int CWndPickerManager::OnCreate()
{
    // Either child failing makes creation fail with -1; the strip starts shown, the slider as
    // m_sliderShown says.
    if (!m_picker.Create(this, mfcx::Rect(), kPickerId, true) ||
        !m_slider.Create(this, mfcx::Rect(), kSliderId, m_sliderShown != 0))
        return -1;
    m_picker.SetNotify(GetSafeHwnd(), WM_PICKER_ACTIVATE, WM_PICKER_SEL_CHANGED, WM_PICKER_RANGE);
    m_slider.SetNotify(GetSafeHwnd(), WM_SLIDER_POS_SET, WM_SLIDER_DRAGGING);
    UpdateSliderRange();
    return 0;
}

void CWndPickerManager::OnPaint(mfcx::DC& dc)
{
    FillSolidRect(dc, GetClientRect(), kBackground);
}

void CWndPickerManager::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    Relayout();
}

void CWndPickerManager::SetVertical(int vertical)
{
    m_vertical = vertical;
    m_picker.SetVertical(vertical);
    m_slider.SetVertical(vertical != 0 ? 1 : 0);
    Relayout();
}

void CWndPickerManager::SetNotify(HWND window, UINT message)
{
    m_target = window;
    m_targetMessage = message;
}

void CWndPickerManager::Relayout()
{
    // Before OnCreate the children do not exist, so there is nothing to place.
    if (!m_picker.IsCreated()) return;
    const Layout layout = LayoutFor(GetClientRect(), IsVertical(), IsSliderShown());
    const mfcx::Rect before = m_picker.GetClientRect();
    m_picker.MoveWindow(layout.picker);
    // A strip that kept its size has not laid its items out for a new
    // direction yet.
    if (m_picker.GetClientRect() == before) m_picker.Relayout();
    m_slider.MoveWindow(layout.slider);
    // The slider stands for as many items as now fit beside it.
    UpdateSliderRange();
    // The thumb stands for the share of the strip the picker shows.
    m_slider.SetThumbRatio(m_picker.GetVisibleShare());
}

void CWndPickerManager::UpdateSliderRange()
{
    const mfcx::Rect slider = LayoutFor(GetClientRect(), IsVertical(), IsSliderShown()).slider;
    const CWndPicker::Geometry& g = m_picker.GetGeometry();
    // Measured along the strip: the slider's height when vertical, its width when horizontal.
    m_visibleCount = IsVertical() ? VisibleCount(slider.Height(), g.itemHeight)
                                  : VisibleCount(slider.Width(), g.itemWidth);
    const int count = m_picker.GetItemCount();
    // Without items the range 0..0, which the slider ignores.
    m_slider.SetRange(0, count > 0 ? SliderMaximum(count, m_visibleCount) : 0);
}

void CWndPickerManager::SetItemCount(int count)
{
    // A placeholder range and thumb until Reload sets the real ones from the new items.
    m_slider.SetRange(0, 100);
    m_slider.SetThumbRatio(0.5);
    m_picker.ClearItems(count);
}

void CWndPickerManager::Reload()
{
    UpdateSliderRange();
    m_picker.LoadItems();
    const double share = m_picker.GetVisibleShare();
    // Compared with a value near 1 rather than 1 itself, so a strip that fits up to rounding still
    // hides the slider.
    if (share >= 0.9999) {
        SetShowSlider(0);
    } else {
        m_slider.SetThumbRatio(share);
        SetShowSlider(1);
    }
}

void CWndPickerManager::SetShowSlider(int show)
{
    // An unchanged setting returns before any relayout.
    if (show == m_sliderShown) return;
    m_sliderShown = show;
    m_slider.ShowWindow(show != 0);
    // The relayout gives the strip the band the slider leaves, or takes it back.
    Relayout();
}

void CWndPickerManager::SetCurSel(int index)
{
    m_picker.SetCurSel(index);
    m_picker.EnsureVisible(index);
    // The slider is set to the item index directly, not through ItemForSliderPos.
    m_slider.SetPos(index);
}

LRESULT CWndPickerManager::OnMessage(mfcx::Msg& msg)
{
    switch (msg.message) {
    case WM_SLIDER_POS_SET:
    case WM_SLIDER_DRAGGING:
        // Both slider messages carry the position in lParam.
        OnSliderMoved(static_cast<int>(msg.lParam));
        return 0;
    case WM_PICKER_RANGE:
        // The slider follows without telling anyone.
        m_slider.SetPos(static_cast<int>(msg.wParam));
        return 0;
    case WM_PICKER_SEL_CHANGED:
        OnSelected(static_cast<int>(msg.wParam));
        return 0;
    case WM_PICKER_ACTIVATE:
        OnActivate(static_cast<int>(msg.wParam));
        return 0;
    default:
        return mfcx::Wnd::OnMessage(msg);
    }
}

void CWndPickerManager::OnSliderMoved(int position)
{
    const int count = m_picker.GetItemCount();
    if (count > 0) m_picker.EnsureVisible(ItemForSliderPos(position, count, m_visibleCount));
}

void CWndPickerManager::OnActivate(int index)
{
    // An index the picker no longer holds is dropped.
    if (m_target == nullptr || index < 0 || index >= m_picker.GetItemCount()) return;
    const CWndPicker::Item item = m_picker.GetItem(index);
    // The target receives the item's two owner numbers, not its index.
    mfcx::PostMsg(m_target, m_targetMessage, static_cast<WPARAM>(item.first),
                  static_cast<LPARAM>(item.second));
}

void CWndPickerManager::OnSelected(int index)
{
    // Forwarded under the picker's own message id with the index; m_targetMessage is used only for
    // activation.
    if (m_target != nullptr) mfcx::PostMsg(m_target, WM_PICKER_SEL_CHANGED, static_cast<WPARAM>(index));
}
