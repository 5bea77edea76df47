#pragma once

// A framed container with one plain inner window, which other code uses as
// a parent (the map window goes into it): a light face with a rounded grey
// outline, and the inner window laid over it; or, in its place, a notice
// (why there is no map).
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
    // Shows the text on the face, the inner window hidden; empty shows the
    // inner window again.
    void SetNotice(const QString& text);
    const QString& GetNotice() const { return m_notice; }

protected:
    int OnCreate() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;

private:
    mfcx::Wnd m_inner{this};
    QString m_notice;
};
