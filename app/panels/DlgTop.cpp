#include "DlgTop.h"

#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "Language.h"
#include "MemDC.h"
#include "Setting.h"
#include "SkinNames.h"
#include "WindowMessages.h"

namespace {

constexpr int kTabTop = 16;
constexpr int kTabWidth = 131;
constexpr int kTabHeight = 44;
constexpr int kFileTabLeft = 200;
constexpr int kVideoTabLeft = 334;
constexpr int kButtonSide = 14;

std::string Skin(const char* name)
{
    return CSetting::GetInstance()->GetThemePath() + name;
}

} // namespace

CDlgTop::CDlgTop(QWidget* parent) : mfcx::Dialog(parent), m_logo(CImgBase::SCreateImage())
{
}

CDlgTop::~CDlgTop()
{
    CImgBase::SDeleteImage(m_logo);
}

bool CDlgTop::OnInitDialog()
{
    struct Tab
    {
        CCxTovinButton& button;
        UINT id;
        const char* normal;
        const char* hot;
        LangId text;
        int textTop;
    };
    for (const Tab& tab : {Tab{m_fileTab, kFileTab, SkinNames::kTopBtnFile, SkinNames::kTopBtnFileSel, LangId::FileTab, 6},
                           Tab{m_videoTab, kVideoTab, SkinNames::kTopBtnVideo, SkinNames::kTopBtnVideoSel,
                               LangId::VideoTab, 8}}) {
        tab.button.Create(this, mfcx::Rect(), tab.id);
        tab.button.SetImages(Skin(tab.normal).c_str(), Skin(tab.hot).c_str());
        tab.button.SetText(CLanguage::GetInstance()->GetString(tab.text));
        tab.button.SetTextColor(RGB(120, 120, 120), RGB(0, 0, 0));
        tab.button.SetFontSize(14, 700);
        tab.button.SetState(46);
        tab.button.SetState2(tab.textTop);
    }
    m_minimise.Create(this, mfcx::Rect(), kMinimise);
    m_minimise.SetImages(Skin(SkinNames::kTopTagBtnMin).c_str(), Skin(SkinNames::kTopTagBtnMinOver).c_str());
    m_maximise.Create(this, mfcx::Rect(), kMaximise);
    m_close.Create(this, mfcx::Rect(), kClose);
    m_close.SetImages(Skin(SkinNames::kTopTagBtnExit).c_str(), Skin(SkinNames::kTopTagBtnExitOver).c_str());
    ShowMaximiseButton();
    if (m_logo != nullptr) m_logo->LoadFile((CSetting::GetInstance()->GetAppPath() + SkinNames::kThemeRoot + SkinNames::kLogo).c_str());
    Layout();
    return true;
}

mfcx::Rect CDlgTop::GetTabRect(int tab) const
{
    const int left = tab == 0 ? kFileTabLeft : kVideoTabLeft;
    return mfcx::Rect(left, kTabTop, left + kTabWidth, kTabTop + kTabHeight);
}

void CDlgTop::Layout()
{
    const mfcx::Rect client = GetClientRect();
    if (!m_close.IsCreated() || client.IsEmpty()) return;
    m_fileTab.MoveWindow(GetTabRect(0));
    m_videoTab.MoveWindow(GetTabRect(1));
    auto corner = [&](CCxTovinButton& button, int fromRight) {
        button.MoveWindow(mfcx::Rect(client.right - fromRight, 5, client.right - fromRight + kButtonSide, 5 + kButtonSide));
    };
    corner(m_close, 18);
    corner(m_maximise, 37);
    corner(m_minimise, 56);
    // Only the upper corners are rounded.
    SetRoundRectRgn(this, client.left, client.top, client.right + 1, client.bottom + 6, 6, 6);
}

void CDlgTop::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Layout();
    Invalidate();
}

void CDlgTop::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    mfcx::MemDC mem(client.GetSize());
    GradientFillV(mem, client, RGB(230, 230, 230), RGB(183, 183, 183));
    mem.SetBkMode(mfcx::BkMode::Transparent);
    const int textRight = kFileTabLeft - 5;
    int textLeft = client.left + 17;
    if (m_logo != nullptr && m_logo->HasPic()) {
        const int top = client.top + 10;
        const int height = client.bottom - 2 - top;
        int width = m_logo->GetWidth();
        if (m_logo->GetHeight() > client.Height()) width = width * client.Height() / m_logo->GetHeight();
        const int right = width > textRight ? textRight : 17 + width;
        m_logo->Draw(&mem.Painter(), mfcx::Rect(17, top, right, top + height), nullptr);
        textLeft = right + 1;
    }
    mem.SelectFont(CGlobalFont::Instance().GetTitleFont());
    mem.SetTextColor(RGB(22, 111, 167));
    const QString title = QString::fromStdString(CSetting::GetInstance()->GetAppTitle());
    mfcx::Rect textRect(textLeft, client.top + 10, textRight, client.bottom - 2);
    mem.DrawText(title, textRect, mfcx::kTextLeft | mfcx::kTextVCenter | mfcx::kTextSingleLine | mfcx::kTextEndEllipsis);
    dc.BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0);
}

void CDlgTop::SelectTab(int tab)
{
    m_tab = tab;
    m_fileTab.SetCheck(tab == 0);
    m_videoTab.SetCheck(tab == 1);
}

void CDlgTop::SelectVideoTab()
{
    SelectTab(1);
    TellParent(kVideoTab);
}

void CDlgTop::TellParent(UINT tabId)
{
    if (mfcx::WndCore* parent = GetParentWnd()) mfcx::PostMsg(parent->GetSafeHwnd(), WM_TOP_BAR_COMMAND, tabId, 0);
}

void CDlgTop::ShowMaximiseButton()
{
    const bool maximised = window()->isMaximized();
    m_maximise.SetImages(Skin(maximised ? SkinNames::kTopTagBtnRepositionMax : SkinNames::kTopTagBtnRepositionNormal).c_str(),
                         Skin(maximised ? SkinNames::kTopTagBtnRepositionMaxOver
                                        : SkinNames::kTopTagBtnRepositionNormalOver)
                             .c_str());
}

bool CDlgTop::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kFileTab:
        SelectTab(0);
        TellParent(kFileTab);
        return true;
    case kVideoTab:
        SelectVideoTab();
        return true;
    case kMinimise:
        window()->showMinimized();
        return true;
    case kClose:
        OnCancel();
        return true;
    case kMaximise:
        if (window()->isMaximized()) {
            window()->showNormal();
        } else {
            window()->showMaximized();
        }
        ShowMaximiseButton();
        return true;
    default:
        return mfcx::Dialog::OnCommand(id, code);
    }
}

void CDlgTop::OnCancel()
{
    // The main window asks whether to close.
    window()->close();
}

void CDlgTop::OnLButtonDown(UINT flags, mfcx::Point point)
{
    m_drag.Press(window(), *this, point);
    mfcx::Dialog::OnLButtonDown(flags, point);
}

void CDlgTop::OnMouseMove(UINT flags, mfcx::Point point)
{
    m_drag.Move(*this, flags, point);
    mfcx::Dialog::OnMouseMove(flags, point);
}

void CDlgTop::OnLButtonUp(UINT flags, mfcx::Point point)
{
    m_drag.Release(*this, point);
    mfcx::Dialog::OnLButtonUp(flags, point);
}

void CDlgTop::OnLButtonDblClk(UINT flags, mfcx::Point point)
{
    m_drag.Cancel();
    OnCommand(kMaximise, mfcx::kCommandClicked);
    mfcx::Dialog::OnLButtonDblClk(flags, point);
}
