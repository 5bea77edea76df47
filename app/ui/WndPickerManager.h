#pragma once

// A picker strip with a slider beside it (down a vertical strip) or under
// it (across a horizontal one) as its scroll bar. The manager turns the
// strip's notifications into actions: a new selection is told to the
// notify window (WM_PICKER_SEL_CHANGED with the index), a double click
// posts the owner's message (SetNotify) with the item's two numbers, and a
// wheel step over the strip moves the slider; the slider scrolls the strip. The
// slider is hidden while every item fits.
//
// The arithmetic between slider and strip (how many items the slider
// stands for, which item a slider position shows) is pure and static, so
// tests need no window.
//
// Thread: the user-interface thread.

#include "WndPicker.h"
#include "WndPickerSlider.h"

class CWndPickerManager : public mfcx::Wnd
{
public:
    static constexpr UINT kSliderId = 601;
    static constexpr UINT kPickerId = 602;
    static constexpr int kSliderBand = 10; // the slider's room beside the strip: 8 pixels and a gap

    explicit CWndPickerManager(QWidget* parent = nullptr);

    // Stores the direction, hands it to the strip and the slider, and lays
    // them out again.
    void SetVertical(int vertical);
    bool IsVertical() const { return m_vertical != 0; }
    // Where activations go: message(item's first number, item's second);
    // the same window hears of each new selection.
    void SetNotify(HWND window, UINT message);
    void SetSliderCursor(int id) { m_slider.SetCursorId(id); }
    void AddItem(const CWndPicker::Item& item) { m_picker.AddItem(item); }
    // Prepares for a new list of `count` items: the slider back to a range
    // of 0..100 with a half thumb, the strip emptied (see
    // CWndPicker::ClearItems).
    void SetItemCount(int count);
    // Renders the items added and fits the slider to them: hidden when all
    // fit, else with a thumb of the visible share.
    void Reload();
    // Selects the item (telling of the change), scrolls it into view and
    // moves the slider to it.
    void SetCurSel(int index);
    void SetShowSlider(int show);
    bool IsSliderShown() const { return m_sliderShown != 0; }
    int GetVisibleCount() const { return m_visibleCount; }

    CWndPicker& GetPicker() { return m_picker; }
    CWndPickerSlider& GetSlider() { return m_slider; }

    // Where the strip and the slider go in the client rectangle.
    struct Layout
    {
        mfcx::Rect picker;
        mfcx::Rect slider;
    };
    static Layout LayoutFor(const mfcx::Rect& client, bool vertical, bool sliderShown);
    // Items the slider's length stands for: its length over the item size
    // and one pixel.
    static int VisibleCount(int sliderLength, int itemSize);
    // The slider's maximum for a count of items: the items that do not fit,
    // at least 1.
    static int SliderMaximum(int count, int visibleCount);
    // The item to bring into view for a slider position: past the start the
    // last visible one, from 97 % of the items on the last one.
    static int ItemForSliderPos(int position, int count, int visibleCount);

protected:
    int OnCreate() override;
    void OnPaint(mfcx::DC& dc) override;
    void OnSize(int width, int height) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void Relayout();
    void UpdateSliderRange();
    void OnSliderMoved(int position);
    void OnActivate(int index);
    void OnSelected(int index);

    CWndPicker m_picker{this};
    CWndPickerSlider m_slider{this};
    int m_sliderShown = 1;
    int m_vertical = 0;
    HWND m_target = nullptr; // activations go there with m_targetMessage
    UINT m_targetMessage = 0;
    int m_visibleCount = 0;
};
