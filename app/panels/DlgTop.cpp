/*
 * Draws and runs the skinned title bar: tab buttons, caption buttons and a menu button placed by
 * LayoutFor, with the logo and the wrapped title painted on a gradient. Button clicks and menu
 * choices all come through OnCommand. Tab commands check the tab and post its id to the parent,
 * caption commands act on the top-level window, and menu commands open the settings, about, status
 * or user dialogs. The mouse handlers feed m_drag so that dragging the bar moves the window.
 * OnInitDialog creates the buttons with empty rectangles, and Relayout places them once the bar
 * has a size.
 */
#include "DlgTop.h"

#include "AboutDlg.h"
#include "ConfigDlg.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgStautsWndSetup.h"
#include "DlgUserMgr.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "Language.h"
#include "MemDC.h"
#include "QuendralDlg.h"
#include "Setting.h"
#include "SkinNames.h"
#include "UserMgr.h"
#include "WindowMessages.h"

#include <QMenu>

namespace {

constexpr int kTabTop = 16;
constexpr int kTabWidth = 131;
constexpr int kTabHeight = 44;
// The tabs stand at fixed x positions and do not move when the bar is resized; only the corner
// buttons follow the right edge.
constexpr int kTabLefts[] = {200, 334, 468}; // File, Video, Log
constexpr int kButtonSide = 14;
constexpr int kLogoLeft = 17;

std::string Skin(const char* name)
{
    return CSetting::GetInstance()->GetThemePath() + name;
}

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

} // namespace

CDlgTop::Layout CDlgTop::LayoutFor(const mfcx::Rect& client)
{
    auto tab = [](int index) {
        const int left = kTabLefts[index];
        return mfcx::Rect(left, kTabTop, left + kTabWidth, kTabTop + kTabHeight);
    };
    // Each corner button is a 14-pixel square whose left edge lies the given distance from the
    // right edge, 5 pixels down from the top.
    auto corner = [&](int fromRight) {
        return mfcx::Rect(client.right - fromRight, 5, client.right - fromRight + kButtonSide, 5 + kButtonSide);
    };
    // The corner buttons step 19 pixels apart from the right: with client.right at 1000, close
    // spans 982 to 996, maximise starts at 963, minimise at 944 and the menu button at 925.
    return {tab(0), tab(1), tab(2), corner(18), corner(37), corner(56), corner(75)};
}

mfcx::Rect CDlgTop::LogoRect(const mfcx::Rect& client, int logoWidth, int logoHeight)
{
    // The logo may reach to 5 pixels before the File tab, that is to x 195.
    const int room = kTabLefts[0] - 5;
    int width = logoWidth;
    // A picture taller than the bar is narrowed in proportion: a 300 by 120 logo in a 60-pixel bar
    // gets width 150 and ends at x 167.
    if (logoHeight > client.Height()) width = width * client.Height() / logoHeight;
    // A picture still wider than the room is stopped at x 195 itself, not at 17 + 195.
    const int right = width > room ? room : kLogoLeft + width;
    return mfcx::Rect(kLogoLeft, client.top + 10, right, client.bottom - 2);
}

void CDlgTop::FillSystemMenu(QMenu& menu, bool admin, const QString& title)
{
    // The menu is cleared first, so a menu that is filled again gets no duplicate items.
    menu.clear();
    auto add = [&menu](const QString& text, UINT id) { menu.addAction(text)->setData(id); };
    add(Text(LangId::SettingsTitle), kSettingsCommand);
    if (admin) add(Text(LangId::UsersTitle), kUsersCommand);
    menu.addSeparator();
    add(Text(LangId::StatusItemsTitle), kStatusItemsCommand);
    menu.addSeparator();
    add(QString("%1 %2").arg(Text(LangId::About), title), kAboutCommand);
}

CDlgTop::CDlgTop(QWidget* parent) : mfcx::Dialog(parent), m_logo(CImgBase::SCreateImage())
{
    // A dismissed menu gives a null action and so command 0, which RunSystemMenu ignores.
    m_runMenu = [](QMenu& menu, const QPoint& at) -> UINT {
        const QAction* chosen = menu.exec(at);
        return chosen != nullptr ? chosen->data().toUInt() : 0;
    };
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
    // The Log tab wears the Video tab's pictures.
    for (const Tab& tab :
         {Tab{m_fileTab, kFileTab, SkinNames::kTopBtnFile, SkinNames::kTopBtnFileSel, LangId::FileTab, 6},
          Tab{m_videoTab, kVideoTab, SkinNames::kTopBtnVideo, SkinNames::kTopBtnVideoSel, LangId::VideoTab, 8},
          Tab{m_logTab, kLogTab, SkinNames::kTopBtnVideo, SkinNames::kTopBtnVideoSel, LangId::LogTab, 8}}) {
        // The Tab table drives the same setup for all three tabs; only the pictures, id, text and
        // textTop differ between them.
        tab.button.Create(this, mfcx::Rect(), tab.id, tab.id != kLogTab);
        tab.button.SetImages(Skin(tab.normal).c_str(), Skin(tab.hot).c_str());
        tab.button.SetText(Text(tab.text));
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
    // The menu button's last argument comes from the show-parameter setting.
    m_menu.Create(this, mfcx::Rect(), kMenuButton, CSetting::GetInstance()->GetShowParamSetting() != 0);
    m_menu.SetImages(Skin(SkinNames::kTopBtnConfig).c_str(), Skin(SkinNames::kTopBtnConfigSel).c_str());
    // Like a window's caption buttons, the bar's buttons never take the
    // keyboard focus (which stays with the panels and their player keys).
    for (CCxTovinButton* button : {&m_menu, &m_videoTab, &m_fileTab, &m_maximise, &m_minimise, &m_close, &m_logTab})
        button->setFocusPolicy(Qt::NoFocus);
    // The maximise button's pictures are chosen from the window's current state before the button
    // is first shown.
    ShowMaximiseButton();
    if (m_logo != nullptr)
        m_logo->LoadFile((CSetting::GetInstance()->GetAppPath() + SkinNames::kThemeRoot + SkinNames::kLogo).c_str());
    m_title = QString::fromStdString(CSetting::GetInstance()->GetAppTitle());
    // The bar sets the title only on a top-level window other than itself.
    if (QWidget* main = window(); main != this) main->setWindowTitle(m_title);
    // The buttons were created with empty rectangles; this call gives them their places.
    Relayout();
    return true;
}

void CDlgTop::OnDestroy()
{
    mfcx::Dialog::OnDestroy();
    CImgBase::SDeleteImage(m_logo);
    // The pointer is cleared so that the destructor is not handed an image already deleted here.
    m_logo = nullptr;
    // The modeless setup window is torn down together with the bar.
    if (m_statusSetup) {
        m_statusSetup->DestroyWindow();
        m_statusSetup.reset();
    }
}

mfcx::Rect CDlgTop::GetTabRect(int tab) const
{
    // The rectangle is computed from the current client rectangle, so it holds even before
    // Relayout has run; any tab other than 0 or 1 gives the Log tab.
    const Layout layout = LayoutFor(GetClientRect());
    return tab == 0 ? layout.fileTab : tab == 1 ? layout.videoTab : layout.logTab;
}

void CDlgTop::Relayout()
{
    const mfcx::Rect client = GetClientRect();
    // Before OnInitDialog has created the buttons, or while the bar has no size, there is nothing
    // to place.
    if (!m_close.IsCreated() || client.IsEmpty()) return;
    const Layout layout = LayoutFor(client);
    m_fileTab.MoveWindow(layout.fileTab);
    m_videoTab.MoveWindow(layout.videoTab);
    m_logTab.MoveWindow(layout.logTab);
    m_close.MoveWindow(layout.close);
    m_maximise.MoveWindow(layout.maximise);
    m_minimise.MoveWindow(layout.minimise);
    m_menu.MoveWindow(layout.menu);
    // Only the upper corners are rounded.
    SetRoundRectRgn(this, client.left, client.top, client.right + 1, client.bottom + 6, 6, 6);
}

void CDlgTop::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    // Resizes that come before the buttons exist go to the base class only.
    if (!m_minimise.IsCreated()) return;
    // The gradient and the centred title depend on the size, so the whole bar is repainted.
    Invalidate();
    Relayout();
}

void CDlgTop::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    // Everything is drawn into a memory DC the size of the client area and copied to the screen in
    // one blit at the end.
    mfcx::MemDC mem(client.GetSize());
    GradientFillV(mem, client, RGB(230, 230, 230), RGB(183, 183, 183));
    mem.SetBkMode(mfcx::BkMode::Transparent);
    const int textRight = kTabLefts[0] - 5;
    int textLeft = client.left + kLogoLeft;
    if (m_logo != nullptr && m_logo->HasPic()) {
        const mfcx::Rect logo = LogoRect(client, m_logo->GetWidth(), m_logo->GetHeight());
        m_logo->Draw(&mem.Painter(), logo, nullptr);
        // The title starts one pixel right of the logo, or at x 17 when there is no picture.
        textLeft = logo.right + 1;
    }
    mem.SelectFont(CGlobalFont::Instance().GetTitleFont());
    mem.SetTextColor(RGB(22, 111, 167));
    // Wrapped at words, centred vertically by the height the lines take.
    const mfcx::Rect box(textLeft, client.top + 10, textRight, client.bottom - 2);
    // The first pass only measures: with the calc flag it writes the wrapped text's extent into
    // measured without drawing anything.
    mfcx::Rect measured = box;
    mem.DrawText(m_title, measured, mfcx::kTextLeft | mfcx::kTextWordBreak | mfcx::kTextCalcRect | mfcx::kTextNoPrefix);
    // Half the spare height goes above the text: a 48-pixel box with 20 pixels of text gives an
    // offset of 14, and text taller than the box starts at the box's top.
    const int top = box.top + std::max(0, (box.Height() - measured.Height()) / 2);
    mem.DrawText(m_title, mfcx::Rect(box.left, top, box.right, box.bottom),
                 mfcx::kTextLeft | mfcx::kTextWordBreak | mfcx::kTextNoPrefix);
    dc.BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0);
}

// Only the check marks change here; nothing is sent to the parent.
void CDlgTop::SelectTab(int tab)
{
    m_tab = tab;
    m_fileTab.SetCheck(tab == 0);
    m_videoTab.SetCheck(tab == 1);
    m_logTab.SetCheck(tab == 2);
}

void CDlgTop::SelectVideoTab()
{
    // Unlike SelectTab alone, this also posts the tab command, so the parent switches panels just
    // as on a click.
    SelectTab(1);
    TellParent(kVideoTab);
}

void CDlgTop::TellParent(UINT tabId)
{
    // The message is posted, so the parent switches panels after this handler returns; with no
    // parent nothing is sent.
    if (mfcx::WndCore* parent = GetParentWnd()) mfcx::PostMsg(parent->GetSafeHwnd(), WM_TOP_BAR_COMMAND, tabId, 0);
}

void CDlgTop::ShowMaximiseButton()
{
    // The picture shows what a click does: maximise a normal window,
    // restore a maximised one.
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
    case kLogTab:
        SelectTab(2);
        TellParent(kLogTab);
        return true;
    case kMinimise:
        window()->showMinimized();
        return true;
    case kClose:
        OnCancel();
        return true;
    // The button toggles the window's state and then swaps its own pictures to match the new
    // state.
    case kMaximise:
        if (window()->isMaximized()) {
            window()->showNormal();
        } else {
            window()->showMaximized();
        }
        ShowMaximiseButton();
        return true;
    case kMenuButton:
        RunSystemMenu();
        return true;
    // Menu commands reach this switch through RunSystemMenu, which calls OnCommand with the chosen
    // id.
    case kSettingsCommand:
        RunSettings();
        return true;
    case kAboutCommand: {
        CAboutDlg about(window());
        about.DoModal();
        return true;
    }
    case kStatusItemsCommand:
        ShowStatusSetup();
        return true;
    case kUsersCommand:
        RunUserManagement();
        return true;
    default:
        return mfcx::Dialog::OnCommand(id, code);
    }
}

void CDlgTop::RunSystemMenu()
{
    QMenu menu(this);
    FillSystemMenu(menu, CUserMgr::GetInstance()->IsAdmin(), m_title);
    // The menu opens at the lower left corner of the menu button; the admin flag is read at each
    // opening, so the users item follows the current login.
    const mfcx::Rect button = m_menu.GetWindowRect();
    const UINT chosen = m_runMenu ? m_runMenu(menu, QPoint(button.left, button.bottom)) : 0;
    if (chosen != 0) OnCommand(chosen, mfcx::kCommandClicked);
}

void CDlgTop::RunSettings()
{
    CConfigDlg settings(window());
    // When the parent is the main window, its video view prepares the dialog before it is shown.
    if (auto* main = dynamic_cast<CQuendralDlg*>(GetParentWnd()))
        main->GetPanelVideo()->GetVideoView().PrepareConfigDialog(settings);
    // The parent is told synchronously and only after OK; Cancel sends nothing.
    if (settings.DoModal() == mfcx::kIdOk) {
        if (mfcx::WndCore* parent = GetParentWnd()) parent->SendMsg(WM_SETTINGS_CHANGED, 0, 0);
    }
}

void CDlgTop::RunUserManagement()
{
    // Only the administrator manages users, however the command came.
    if (!CUserMgr::GetInstance()->IsAdmin()) return;
    CDlgUserMgr users(window());
    users.DoModal();
}

void CDlgTop::ShowStatusSetup()
{
    if (!m_statusSetup) {
        // Check changes go to the main window, whose curve tree follows them.
        m_statusSetup = std::make_unique<CDlgStautsWndSetup>(window());
        // If creation fails the object is dropped, so the next call tries again.
        if (!m_statusSetup->CreateModeless(window())) {
            m_statusSetup.reset();
            return;
        }
    }
    // The window is centred only while it is hidden, so a visible window keeps the place the user
    // moved it to.
    if (!m_statusSetup->IsWindowVisible()) CenterWindowOn(m_statusSetup.get(), nullptr);
    m_statusSetup->ShowWindow(true);
    // raise and activateWindow bring a window that is already open to the front.
    m_statusSetup->raise();
    m_statusSetup->activateWindow();
}

void CDlgTop::OnCancel()
{
    // The main window asks whether to close.
    window()->close();
}

void CDlgTop::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // The drag refuses a maximised window.
    m_drag.Press(window(), *this, point);
    // Each mouse handler feeds the drag first and then passes the event on, so the base class
    // still handles it.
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
    // The drag begun by the double click's first press is dropped before the window changes size.
    m_drag.Cancel();
    OnCommand(kMaximise, mfcx::kCommandClicked);
    mfcx::Dialog::OnLButtonDblClk(flags, point);
}
