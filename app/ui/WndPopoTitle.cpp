/*
 * Paints the title bar of its parent popup and owns the close button. OnCreate builds the button
 * from the theme folder's exit images and sizes it to them. OnSize pins the button to the top
 * right and sets the rounded region. OnPaint draws the gradient, the optional icon and the parent
 * widget's window title. The close button's command closes the parent widget.
 */
#include "WndPopoTitle.h"

#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "PathManager.h"
#include "Region.h"
#include "SkinNames.h"

namespace {

constexpr UINT kIgnoredId = 2003;

} // namespace

CWndPopoTitle::CWndPopoTitle(QWidget* parent) : CWndChildBase(parent), m_close(this), m_height(ScaleByDpiHalf(30))
{
}

int CWndPopoTitle::IconSide() const
{
    // Leaves a margin of ScaleByDpiHalf(6) above and below the icon; if the scaling returned 30
    // and 6, the side would be 18.
    return m_height - 2 * ScaleByDpiHalf(6);
}

int CWndPopoTitle::OnCreate()
{
    // Returning -1 fails the window's creation when the button cannot be created.
    if (!m_close.Create(this, mfcx::Rect(), kCloseId)) return -1;
    const std::string folder = GetThemeFolder();
    const std::string exit = folder + SkinNames::kDlgBtnExit;
    const std::string over = folder + SkinNames::kDlgBtnExitOver;
    m_close.SetImages(exit.c_str(), over.c_str());
    m_close.SizeToImage(true);
    return 0;
}

void CWndPopoTitle::OnDestroy()
{
    m_close.DestroyWindow();
}

void CWndPopoTitle::OnSize(int width, int height)
{
    if (m_close.IsCreated()) {
        const int buttonWidth = m_close.GetWindowRect().Width();
        // The button sits 5 pixels from the right edge and 4 from the top.
        MoveWindowTo(width - buttonWidth - 5, 4, &m_close);
    }
    // Rounded at the top only: the region reaches below the bar.
    if (!CPathManager::Instance().IsFlatDesign())
        mfcx::SetWindowRgn(this, mfcx::RoundRectRgn(mfcx::Rect(0, 0, width + 1, height + 6), 6, 6));
}

void CWndPopoTitle::OnPaint(mfcx::DC& dc)
{
    CPathManager& theme = CPathManager::Instance();
    const mfcx::Rect client = GetClientRect();
    theme.DrawPopupGradient(dc, client);

    int captionLeft = 10;
    const int side = IconSide();
    // A bar 12 pixels high or less gets no icon. A missing or empty picture leaves the caption
    // starting at x 10.
    if (client.Height() > 12 && theme.IsDlgShowIcon()) {
        CImgBase* icon = theme.GetDlgIcon(side);
        if (icon != nullptr && icon->HasPic() != 0) {
            icon->Draw(&dc.Painter(), mfcx::Rect(mfcx::Point(5, 4), mfcx::Size(side, side)), nullptr);
            captionLeft = 5 + side + 5;
        }
    }

    const QWidget* popup = parentWidget();
    const QString caption = popup != nullptr ? popup->windowTitle() : QString();
    if (caption.isEmpty()) return;
    dc.SelectFont(CGlobalFont::Instance().GetNormalFont());
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SetTextColor(theme.GetTitleTextColor());
    // The caption's right end stops ScaleByDpiHalf(30) short of the right edge, which keeps it
    // clear of the close button.
    dc.DrawText(caption, mfcx::Rect(captionLeft, 4, client.Width() - ScaleByDpiHalf(30), 26),
                mfcx::kTextLeft | mfcx::kTextSingleLine | mfcx::kTextVCenter | mfcx::kTextNoPrefix);
}

bool CWndPopoTitle::OnCommand(UINT id, UINT code)
{
    if (id == kCloseId) {
        // Closing the popup is its Cancel.
        if (QWidget* popup = parentWidget()) popup->close();
        return true;
    }
    // Command 2003 is swallowed here rather than passed to the base class.
    if (id == kIgnoredId) return true;
    return CWndChildBase::OnCommand(id, code);
}
