#pragma once

// A framed container with one plain inner window, which other code uses as
// a parent (the map window goes into it): a light face with a rounded grey
// outline, and the inner window laid over it.
//
// Thread: the user-interface thread.

#include "Wnd.h"

class CWndFrame : public mfcx::Wnd
{
public:
    static constexpr UINT kInnerId = 401;

    using mfcx::Wnd::Wnd;

    // The inner window's id; null before the frame or the inner window
    // exists.
    HWND GetInnerHwnd() const;
    mfcx::Wnd& GetInner() { return m_inner; }

protected:
    int OnCreate() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;

private:
    mfcx::Wnd m_inner{this};
};
