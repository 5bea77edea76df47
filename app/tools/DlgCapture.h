#pragma once

// The capture popup: a small borderless window (80 x 60 at the screen's
// top left) that shows a picture just captured for two seconds, in a grey
// and white rounded frame on dark grey. It hides itself when its time is
// up or when it loses the focus; a click on it posts WM_CAPTURE_CLICK
// (wParam 1030, lParam the click value 0) to its owner and hides it. Enter
// and Esc do nothing.
//
// Use: the video panel creates it once, hidden and without a parent
// (Create), names the window that receives the click (SetOwner), and after
// each capture hands it the captured picture file (ShowPicture).
//
// Thread: the user-interface thread.

#include "Dialog.h"

#include <string>

class CImgBase;

class CDlgCapture : public mfcx::Dialog
{
public:
    static constexpr UINT kHideTimer = 1234;
    static constexpr UINT kHideAfterMs = 2000;
    static constexpr WPARAM kClickCommand = 1030;

    CDlgCapture();
    ~CDlgCapture() override;

    // Creates the window hidden. False when it exists already.
    bool Create();
    void SetOwner(HWND owner) { m_owner = owner; }
    // Loads the picture file and shows the popup for two seconds; a file
    // without a picture shows the empty frame. False when the picture does
    // not load.
    bool ShowPicture(const std::string& path);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(UINT id) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnDestroy() override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CImgBase* m_picture = nullptr; // owned
    int m_clickValue = 0;
    HWND m_owner = nullptr; // receives the click; null until SetOwner
    bool m_wasActive = false; // activated since it was last shown
};
