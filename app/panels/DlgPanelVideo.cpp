#include "DlgPanelVideo.h"

#include "DrawHelpers.h"

namespace {

constexpr int kMargin = 5;

} // namespace

CDlgPanelVideo::CDlgPanelVideo(QWidget* parent) : mfcx::Dialog(parent)
{
}

bool CDlgPanelVideo::OnInitDialog()
{
    m_video.Create(this, GetClientRect().Deflate(kMargin, kMargin), kVideoViewId);
    // A click on the capture popup goes to the main window.
    mfcx::WndCore* main = mfcx::WndCore::FromWidget(window());
    if (m_capture.Create() && main != nullptr && main != this) m_capture.SetOwner(main->GetSafeHwnd());
    return true;
}

void CDlgPanelVideo::OnDestroy()
{
    m_capture.DestroyWindow();
    mfcx::Dialog::OnDestroy();
}

void CDlgPanelVideo::ShowCapture(const std::string& picture)
{
    if (m_capture.IsCreated()) m_capture.ShowPicture(picture);
}

void CDlgPanelVideo::SetFullScreen(bool on)
{
    m_video.SetFullScreen(on);
    m_fullScreen = on;
    Layout();
}

void CDlgPanelVideo::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Layout();
}

void CDlgPanelVideo::Layout()
{
    const mfcx::Rect client = GetClientRect();
    if (!m_video.IsCreated() || client.IsEmpty()) return;
    m_video.MoveWindow(m_fullScreen ? client : client.Deflate(kMargin, kMargin));
}

void CDlgPanelVideo::OnPaint(mfcx::DC& dc)
{
    FillRectByColor(dc, GetClientRect(), RGB(230, 230, 230));
}
