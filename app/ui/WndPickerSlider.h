#pragma once

// A small scroll slider drawn by code: a flat track and a rounded thumb
// whose length is a share of the track, as a scroll bar's thumb shows the
// visible part. A press sets the position and a wheel step moves it by one
// (the first notification); a drag moves it with the pointer (the second
// notification, on every move while dragging). Notifications are posted to
// the notify window with wParam = this slider's control id and lParam = the
// position. Horizontal or vertical. A wheel step over the slider goes on to
// the parent window afterwards, as unhandled wheel input does.
//
// The geometry (thumb size and place, position of a point) is pure and
// static, so layouts and tests need no window.
//
// Thread: the user-interface thread.

#include "DC.h"
#include "Wnd.h"

class CWndPickerSlider : public mfcx::Wnd
{
public:
    explicit CWndPickerSlider(QWidget* parent = nullptr);

    // When b > a: minimum 0 and maximum b; otherwise nothing changes.
    void SetRange(int a, int b);
    int GetRangeMax() const { return m_max; }
    int GetPos() const { return m_pos; }
    // Clamped to the range; repaints when it changes.
    void SetPos(int value);
    void SetVertical(int vertical);
    bool IsVertical() const { return m_vertical != 0; }
    // The thumb's share of the track, held to 0.01 .. 0.99.
    void SetThumbRatio(double share);
    double GetThumbRatio() const { return m_thumbShare; }
    // Where the notifications go; a message id of 0 is not sent.
    void SetNotify(HWND window, UINT first, UINT second);
    // A non-zero id shows the grabbing cursor while the slider is pressed.
    void SetCursorId(int id) { m_cursorId = id; }
    bool IsDragging() const { return m_dragging != 0; }

    // One wheel notch: a positive delta one step towards the minimum, a
    // negative one towards the maximum; within the range the position is
    // set and the first notification posted.
    void WheelStep(int delta);

    // Geometry over a client rectangle.
    // The thumb's length along the track: share of the client length less
    // 2, at least 20 (horizontal) or 50 (vertical).
    static int ThumbLength(const mfcx::Rect& client, double share, bool vertical);
    // The thumb for the position share (position - min) / (max - min).
    static mfcx::Rect ThumbRect(const mfcx::Rect& client, double share, double positionShare, bool vertical);
    // The position a point of the track stands for; the far end snaps to
    // the maximum once the thumb would reach it.
    static int PosFromPoint(const mfcx::Rect& client, double share, bool vertical, mfcx::Point point, int min,
                            int max);

protected:
    // The track over the rectangle and the thumb in its rectangle.
    virtual void DrawTrack(mfcx::DC& dc, const mfcx::Rect& rect, bool vertical);
    virtual void DrawThumb(mfcx::DC& dc, const mfcx::Rect& thumb, bool vertical);

    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    bool OnMouseWheel(UINT flags, int delta, mfcx::Point point) override;

private:
    void Notify(UINT message) const;

    int m_vertical = 0;
    int m_max = 100;
    int m_min = 0;
    int m_pos = 0;
    int m_dragging = 0;
    double m_thumbShare = 1.0;
    HWND m_notify = nullptr;
    UINT m_firstMessage = 0;
    UINT m_secondMessage = 0;
    int m_cursorId = 0;
};
