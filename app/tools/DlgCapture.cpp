/*
 * Shows a captured picture in a frameless tool window that hides itself. Each showing restarts a
 * hide timer. Losing activation hides the window once it has been active since it was shown. A
 * click posts the click command to the owner and hides the window. The picture object is made in
 * the constructor and deleted in the destructor, while OnDestroy only frees its image. OnSize
 * clips the window to a rounded region, and OnPaint fills that region with nested rounded
 * rectangles.
 */
#include "DlgCapture.h"

#include "DC.h"
#include "ImgBase.h"
#include "Region.h"
#include "WindowMessages.h"

#include <QEvent>

namespace {

constexpr COLORREF kFrameGrey = RGB(180, 180, 180);
constexpr COLORREF kFaceGrey = RGB(40, 40, 40);

} // namespace

CDlgCapture::CDlgCapture() : m_picture(CImgBase::SCreateImage()) {}

CDlgCapture::~CDlgCapture()
{
    CImgBase::SDeleteImage(m_picture);
}

bool CDlgCapture::Create()
{
    if (IsCreated()) return false;
    // With no parent and the tool flag, the popup is its own top-level window without a frame.
    setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    return CreateInPlace(false);
}

bool CDlgCapture::OnInitDialog()
{
    mfcx::Dialog::OnInitDialog();
    MoveWindow(mfcx::Rect(0, 0, 80, 60));
    return true;
}

bool CDlgCapture::ShowPicture(const std::string& path)
{
    // The window shows and repaints even when loading fails, so an empty frame appears.
    const bool loaded = m_picture != nullptr && m_picture->LoadFile(path.c_str()) != 0;
    ShowWindow(true);
    Invalidate();
    return loaded;
}

void CDlgCapture::showEvent(QShowEvent* event)
{
    mfcx::Dialog::showEvent(event);
    // Cleared on each showing, so only an activation after this show lets a later loss of focus
    // hide it.
    m_wasActive = false;
    SetTimer(kHideTimer, kHideAfterMs);
}

void CDlgCapture::OnTimer(UINT id)
{
    if (id != kHideTimer) return mfcx::Dialog::OnTimer(id);
    // Killed before hiding so the timer does not fire again while the window is hidden.
    KillTimer(kHideTimer);
    ShowWindow(false);
}

// Hidden when the focus goes elsewhere; a popup that was never activated
// (shown without the focus) keeps to its timer.
void CDlgCapture::changeEvent(QEvent* event)
{
    mfcx::Dialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        m_wasActive = true;
    } else if (m_wasActive) {
        ShowWindow(false);
    }
}

void CDlgCapture::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // Without an owner the click goes to the base dialog's handling.
    if (m_owner != nullptr) {
        mfcx::PostMsg(m_owner, WM_CAPTURE_CLICK, kClickCommand, m_clickValue);
        ShowWindow(false);
        return;
    }
    mfcx::Dialog::OnLButtonDown(flags, point);
}

void CDlgCapture::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    // A region with 4-pixel rounded corners, so the corners outside the frame stay transparent.
    mfcx::SetWindowRgn(this, mfcx::RoundRectRgn(mfcx::Rect(0, 0, width, height), 4, 4));
}

void CDlgCapture::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    dc.FillSolidRect(client, kFaceGrey);
    // Layers from the outside in: a grey filled frame, a grey outline 1 pixel in, a white outline
    // at 2, and a dark face filled from 7 in. The picture sits 10 pixels inside, which gives 60 x
    // 40 in the 80 x 60 window.
    dc.SelectPen(mfcx::Pen{kFrameGrey});
    dc.SelectBrush(mfcx::Brush{kFrameGrey});
    dc.RoundRect(client, 3, 3);
    dc.SelectBrush(mfcx::Brush::Hollow());
    dc.RoundRect(client.Deflate(1, 1), 3, 3);
    dc.SelectPen(mfcx::Pen{RGB(255, 255, 255)});
    dc.RoundRect(client.Deflate(2, 2), 3, 3);
    dc.SelectPen(mfcx::Pen{kFaceGrey});
    dc.SelectBrush(mfcx::Brush{kFaceGrey});
    dc.RoundRect(client.Deflate(7, 7), 3, 3);
    if (m_picture != nullptr && m_picture->HasPic() != 0) m_picture->Draw(&dc.Painter(), client.Deflate(10, 10), nullptr);
}

void CDlgCapture::OnDestroy()
{
    KillTimer(kHideTimer);
    // Only the loaded image is freed here; the picture object itself lives until the destructor.
    if (m_picture != nullptr) m_picture->FreeImg();
    mfcx::Dialog::OnDestroy();
}
