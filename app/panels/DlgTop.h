#pragma once

// The skinned title bar across the top of the main window, which has no
// system caption: a grey gradient with the logo and the program's title,
// the File and Video tabs that switch the main window's panels
// (WM_TOP_BAR_COMMAND to the main window), the system menu button and the
// minimise, maximise/restore and close buttons. The user drags the main
// window by the bar and maximises or restores it by a double click. The
// system menu runs the settings dialog (WM_SETTINGS_CHANGED to the main
// window after OK), the status item setup (modeless, owned by the bar)
// and the about box; the user management (modal) only for a logged-in
// administrator, whom no step of the program logs in yet.
//
// Thread: the user-interface thread.

#include "CxTovinButton.h"
#include "Dialog.h"
#include "WndChildBase.h"

#include <functional>
#include <memory>

class CDlgStautsWndSetup;
class CImgBase;
class QMenu;

class CDlgTop : public mfcx::Dialog
{
public:
    enum Control : UINT
    {
        kMinimise = 1110,
        kClose = 1111,
        kMaximise = 1112,
        kFileTab = 1113,
        kVideoTab = 1114,
        kLogTab = 1115,
        kMenuButton = 1187,
    };
    // Commands of the system menu.
    enum MenuCommand : UINT
    {
        kSettingsCommand = 32786,
        kAboutCommand = 32787,
        kUsersCommand = 32788,
        kStatusItemsCommand = 32824,
    };
    static constexpr int kHeight = 60;

    // The places of the bar's buttons in its client rectangle.
    struct Layout
    {
        mfcx::Rect fileTab;
        mfcx::Rect videoTab;
        mfcx::Rect logTab;
        mfcx::Rect close;
        mfcx::Rect maximise;
        mfcx::Rect minimise;
        mfcx::Rect menu;
    };
    static Layout LayoutFor(const mfcx::Rect& client);
    // Where a logo of the picture's size is drawn: from x 17, scaled to the
    // bar's height when taller, and compressed to end 5 pixels left of the
    // File tab when wider than the room there.
    static mfcx::Rect LogoRect(const mfcx::Rect& client, int logoWidth, int logoHeight);
    // The system menu: settings, user management (administrator only),
    // a separator, the status items, a separator and "about <title>". Each
    // action carries its command id as data.
    static void FillSystemMenu(QMenu& menu, bool admin, const QString& title);

    explicit CDlgTop(QWidget* parent = nullptr);
    ~CDlgTop() override;

    // Tab 0 File, 1 Video, 2 Log: that tab is checked, the others not.
    void SelectTab(int tab);
    int GetSelectedTab() const { return m_tab; }
    // The Video tab, as if the user chose it.
    void SelectVideoTab();
    // The tab's rectangle in the bar's client coordinates.
    mfcx::Rect GetTabRect(int tab) const;
    QString GetTitle() const { return m_title; }
    // The status item setup once the menu opened it; null before.
    CDlgStautsWndSetup* GetStatusSetup() const { return m_statusSetup.get(); }

    // Runs the system menu at a point of the screen and answers the command
    // chosen (0 for none); QMenu::exec by default, tests set their own.
    using MenuRunner = std::function<UINT(QMenu& menu, const QPoint& at)>;
    void SetMenuRunner(MenuRunner runner) { m_runMenu = std::move(runner); }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override;
    bool OnCommand(UINT id, UINT code) override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;

private:
    void Relayout();
    void ShowMaximiseButton();
    void TellParent(UINT tabId);
    void RunSystemMenu();
    void RunSettings();
    void RunUserManagement();
    void ShowStatusSetup();

    CCxTovinButton m_menu{this};
    CCxTovinButton m_videoTab{this};
    CCxTovinButton m_fileTab{this};
    CCxTovinButton m_maximise{this};
    CCxTovinButton m_minimise{this};
    CCxTovinButton m_close{this};
    CCxTovinButton m_logTab{this};
    QString m_title;
    CImgBase* m_logo = nullptr; // owned
    std::unique_ptr<CDlgStautsWndSetup> m_statusSetup; // made on first use
    CWindowDrag m_drag;
    MenuRunner m_runMenu;
    int m_tab = 0;
};
