/*
 * A picture-drawn progress bar the user can press and drag. The background is stretched over the
 * client, the left share of the fill picture covers the done part, and an optional thumb sits at
 * the position. A press jumps to the click and starts a drag. A one-shot timer then sends changed
 * positions to the notify window. Release, hiding or disabling ends the drag with a posted final
 * position.
 */
#include "StaticProgress.h"

#include "DC.h"
#include "MemDC.h"
#include "WindowMessages.h"

#include <QCursor>
#include <QToolTip>

#include <algorithm>
#include <cmath>

CStaticProgress::CStaticProgress(QWidget* parent) : mfcx::Wnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStaticProgress::SetRange(int a, int b)
{
    // Equal ends fall back to 1..100, keeping m_max - m_min nonzero for the divisions in PosFromX
    // and OnPaint. SetRange(10, 0) stores 0..10.
    if (a == b) {
        m_min = 1;
        m_max = 100;
        return;
    }
    m_min = std::min(a, b);
    m_max = std::max(a, b);
}

void CStaticProgress::GetRange(int& minimum, int& maximum) const
{
    minimum = m_min;
    maximum = m_max;
}

bool CStaticProgress::SetPos(int value)
{
    if (value < m_min || value > m_max) return false;
    m_pos = value;
    Invalidate();
    return true;
}

void CStaticProgress::SetCursorId(int id)
{
    m_cursorId = id;
    if (id != 0) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void CStaticProgress::SetBitmaps(const char* background, const char* fill)
{
    if (background == nullptr || fill == nullptr) return;
    m_background = QImage(QString::fromUtf8(background));
    m_fill = QImage(QString::fromUtf8(fill));
    Invalidate();
}

void CStaticProgress::SetExtraBitmap(const char* thumb)
{
    if (thumb == nullptr || *thumb == 0) return;
    QImage picture(QString::fromUtf8(thumb));
    if (picture.isNull()) return;
    m_thumb = std::move(picture);
    Invalidate();
}

void CStaticProgress::SetTipText(const QString& text)
{
    if (text == m_tipText) return;
    m_tipText = text;
    setToolTip(text);
    if (underMouse() && isVisible()) QToolTip::showText(QCursor::pos(), text, this);
}

int CStaticProgress::PosFromX(int x) const
{
    const int width = GetClientRect().Width();
    if (width < 1) return 0;
    // With width 200 and range 0..100: x=50 gives 25, x=300 is capped at 200 and gives 100, and
    // x=-10 is clamped to 0.
    const double offset = std::min(width, x);
    // Held to the range in floating point, so no value outside int is ever
    // converted.
    const double pos = std::clamp(offset / width * (m_max - m_min) + m_min, double(m_min), double(m_max));
    return static_cast<int>(std::trunc(pos));
}

int CStaticProgress::ThumbLeft(int clientWidth, int thumbWidth, double ratio)
{
    // With client 200 and thumb 10: ratio 0.5 gives left 95, ratio 1 gives 190 so the thumb stays
    // inside, and ratio 0 gives 0.
    const int centre = static_cast<int>(clientWidth * ratio);
    if (centre + thumbWidth / 2 > clientWidth) return clientWidth - thumbWidth;
    return std::max(0, centre - thumbWidth / 2);
}

void CStaticProgress::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (client.IsEmpty()) return;
    mfcx::MemDC mem(client.GetSize());
    const double ratio = double(m_pos - m_min) / (m_max - m_min);
    if (!m_background.isNull()) mem.StretchImage(client, m_background, mfcx::Rect(0, 0, m_background.width(), m_background.height()));
    if (!m_fill.isNull()) {
        // With ratio 0.25, a 400-wide fill and a 200-wide client, the fill's left 100 columns are
        // stretched onto the client's left 50.
        const int fillWidth = static_cast<int>(m_fill.width() * ratio);
        const int shownWidth = static_cast<int>(client.Width() * ratio);
        if (fillWidth > 0 && shownWidth > 0)
            mem.StretchImage(mfcx::Rect(0, 0, shownWidth, client.Height()), m_fill,
                             mfcx::Rect(0, 0, fillWidth, m_fill.height()));
    }
    if (!m_thumb.isNull()) {
        const int left = ThumbLeft(client.Width(), m_thumb.width(), ratio);
        const int height = std::min(m_thumb.height(), client.Height());
        // A shorter thumb is centred vertically; a taller one is cut to the client height from its
        // top.
        const int top = m_thumb.height() < client.Height() ? (client.Height() - m_thumb.height()) / 2 : 0;
        mem.StretchImage(mfcx::Rect(left, top, left + m_thumb.width(), top + height), m_thumb,
                         mfcx::Rect(0, 0, m_thumb.width(), height));
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0);
}

void CStaticProgress::OnLButtonDown(UINT flags, mfcx::Point point)
{
    SetPos(PosFromX(point.x));
    // The begin message goes out before the first tick. m_lastNotified starts at the clicked
    // position, so the first tick sends nothing unless the position has moved.
    m_dragging = true;
    Notify(WM_PROGRESS_BEGIN_DRAG, 0);
    m_lastNotified = m_pos;
    SetTimer(kDragTimer, kFirstDragMs);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CStaticProgress::OnMouseMove(UINT flags, mfcx::Point point)
{
    if (m_dragging) SetPos(PosFromX(point.x));
    // x goes in the low 16 bits and y in the high 16, as Windows packs mouse points.
    Notify(WM_PROGRESS_HOVER, static_cast<LPARAM>((point.y << 16) | (point.x & 0xFFFF)));
    mfcx::Wnd::OnMouseMove(flags, point);
}

void CStaticProgress::OnTimer(UINT id)
{
    if (id != kDragTimer) {
        mfcx::Wnd::OnTimer(id);
        return;
    }
    // One-shot: each tick rearms it only while dragging, so ticks stop once the drag ends.
    KillTimer(kDragTimer);
    if (!m_dragging) return;
    if (m_pos != m_lastNotified) {
        m_lastNotified = m_pos;
        // Sent rather than posted, so the receiver handles it before the timer is rearmed.
        if (mfcx::WndCore* notify = mfcx::WndCore::FromHandle(m_notify))
            notify->SendMsg(WM_PROGRESS_DRAGGING, GetDlgCtrlID(), m_pos);
    }
    // The notify window may have ended the drag meanwhile.
    if (m_dragging) SetTimer(kDragTimer, kNextDragMs);
}

void CStaticProgress::OnLButtonUp(UINT flags, mfcx::Point point)
{
    EndDrag();
    mfcx::Wnd::OnLButtonUp(flags, point);
}

void CStaticProgress::OnMouseLeave()
{
    m_dragging = false;
}

void CStaticProgress::hideEvent(QHideEvent* event)
{
    mfcx::Wnd::hideEvent(event);
    if (m_dragging) EndDrag();
}

void CStaticProgress::changeEvent(QEvent* event)
{
    mfcx::Wnd::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_dragging) EndDrag();
}

void CStaticProgress::EndDrag()
{
    m_dragging = false;
    Notify(WM_PROGRESS_POS_CHANGED, m_pos);
}

void CStaticProgress::Notify(UINT message, LPARAM lParam)
{
    // Posted, so the notify window handles it later; with no notify window set, nothing is sent.
    if (m_notify != nullptr) mfcx::PostMsg(m_notify, message, GetDlgCtrlID(), lParam);
}
