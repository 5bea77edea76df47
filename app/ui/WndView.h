#pragma once

// The overlay of a channel pane: the window whose id the playback core
// draws the channel's pictures into (the display library lays its picture
// over it). Under the picture it shows black while its channel plays, and
// the video background picture while it has nothing to show. Its mouse
// input is the pane's.
//
// Thread: the user-interface thread.

#include "Wnd.h"

class CWndVideo;

class CWndView : public mfcx::Wnd
{
public:
    explicit CWndView(CWndVideo* pane);

protected:
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;
    void OnRButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;

private:
    mfcx::Point ToPane(mfcx::Point point) const;

    CWndVideo* const m_pane;
};
