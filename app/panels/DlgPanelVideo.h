#pragma once

// The main window's panel in video mode: it holds the video view. The
// curve panel, the picker strip and the map container beside the view come
// with their own windows; until then the view fills the panel.
//
// Thread: the user-interface thread.

#include "Dialog.h"
#include "DlgCapture.h"
#include "DlgVideo.h"

#include <string>

class CDlgPanelVideo : public mfcx::Dialog
{
public:
    static constexpr UINT kVideoViewId = 154;

    explicit CDlgPanelVideo(QWidget* parent = nullptr);

    CDlgVideo& GetVideoView() { return m_video; }
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_fullScreen; }
    // The capture popup shows a picture just captured.
    void ShowCapture(const std::string& picture);
    CDlgCapture& GetCapturePopup() { return m_capture; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;

private:
    void Layout();

    CDlgVideo m_video; // a child once created (a dialog made with a parent would be a window)
    bool m_fullScreen = false;
    CDlgCapture m_capture; // a window of its own, made hidden
};
