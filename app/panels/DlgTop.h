#pragma once

// The skinned title bar across the top of the main window, which has no
// system caption: a grey gradient with the logo and the program's title,
// the File and Video tabs that switch the main window's panels
// (WM_TOP_BAR_COMMAND to the main window), and the minimise,
// maximise/restore and close buttons. The user drags the main window by the
// bar and maximises or restores it by a double click. The system menu
// comes with the dialogs it opens.
//
// Thread: the user-interface thread.

#include "CxTovinButton.h"
#include "Dialog.h"
#include "WndChildBase.h"

class CImgBase;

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
    };
    static constexpr int kHeight = 60;

    explicit CDlgTop(QWidget* parent = nullptr);
    ~CDlgTop() override;

    // Tab 0 File, 1 Video: that tab is checked, the other not.
    void SelectTab(int tab);
    int GetSelectedTab() const { return m_tab; }
    // The Video tab, as if the user chose it.
    void SelectVideoTab();
    mfcx::Rect GetTabRect(int tab) const;

protected:
    bool OnInitDialog() override;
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
    void Layout();
    void ShowMaximiseButton();
    void TellParent(UINT tabId);

    CCxTovinButton m_fileTab{this};
    CCxTovinButton m_videoTab{this};
    CCxTovinButton m_minimise{this};
    CCxTovinButton m_maximise{this};
    CCxTovinButton m_close{this};
    CImgBase* m_logo = nullptr; // owned
    CWindowDrag m_drag;
    int m_tab = 0;
};
