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
    return true;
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
