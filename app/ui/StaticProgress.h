#pragma once

// The skinned position bar of the control bar (play position and volume): a
// background picture stretched over the bar, the fill picture cut to the
// position, and a thumb picture centred on it. The user presses, drags and
// releases on it; the notify window hears of it, with wParam the bar's
// control id:
// - WM_PROGRESS_BEGIN_DRAG (posted, lParam 0) at the press;
// - WM_PROGRESS_DRAGGING (sent, lParam the position) while dragging, 50 ms
//   after the press and then at most every 150 ms, only for a position
//   that changed since the last one sent;
// - WM_PROGRESS_POS_CHANGED (posted, lParam the position) when the drag
//   ends: at the release, or when the bar is hidden or disabled during a
//   drag (a lost release never leaves the notify window waiting);
// - WM_PROGRESS_HOVER (posted, lParam y * 65536 + (x & 0xFFFF), client
//   coordinates) at every mouse move.
//
// Positions run from the minimum to the maximum of the range (always
// minimum < maximum; 1..100 at first). A picture that does not load leaves
// its layer undrawn over a black bar.
//
// Thread: the user-interface thread.

#include "Wnd.h"

#include <QImage>
#include <QString>

class CStaticProgress : public mfcx::Wnd
{
public:
    static constexpr UINT kDragTimer = 1;
    static constexpr UINT kFirstDragMs = 50;
    static constexpr UINT kNextDragMs = 150;

    explicit CStaticProgress(QWidget* parent = nullptr);

    // The smaller value becomes the minimum; equal values give 1..100.
    void SetRange(int a, int b);
    void GetRange(int& minimum, int& maximum) const;
    int GetPos() const { return m_pos; }
    // A value inside the range becomes the position (true); any other
    // changes nothing (false).
    bool SetPos(int value);
    void SetNotifyWnd(HWND wnd) { m_notify = wnd; }
    // Non-zero: a hand cursor over the bar and while dragging it.
    void SetCursorId(int id);
    bool IsDragging() const { return m_dragging; }

    // Background and fill pictures (UTF-8 paths); nothing when either path
    // is null. A picture that does not load is left empty.
    void SetBitmaps(const char* background, const char* fill);
    // The thumb; nothing for a null or empty path or a picture that does
    // not load.
    void SetExtraBitmap(const char* thumb);

    // The window that supplies the bar's time tip (it hears the hover
    // messages); the tip shows the text last given.
    void SetTipNotifyWnd(HWND wnd) { m_tipNotify = wnd; }
    HWND GetTipNotifyWnd() const { return m_tipNotify; }
    void SetTipText(const QString& text);
    QString GetTipText() const { return m_tipText; }

    // The position under a client x: x' = min(right, x) - left, then
    // x' / width * (max - min) + min, truncated and held to the range; 0
    // for a bar narrower than one pixel.
    int PosFromX(int x) const;
    // The thumb's left edge for a bar of the width at the ratio.
    static int ThumbLeft(int clientWidth, int thumbWidth, double ratio);

protected:
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT id) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void EndDrag();
    void Notify(UINT message, LPARAM lParam);

    int m_min = 1;
    int m_max = 100;
    int m_pos = 0;
    int m_lastNotified = 0; // the position last sent with WM_PROGRESS_DRAGGING
    QImage m_background;
    QImage m_fill;
    QImage m_thumb;
    bool m_dragging = false;
    HWND m_notify = nullptr;
    HWND m_tipNotify = nullptr;
    int m_cursorId = 0;
    QString m_tipText;
};
