#pragma once

// The base of the skinned popups (about box, password prompt, message box,
// the setup, conversion and export dialogs): a borderless dialog with the
// theme's 1-pixel frame and face, a title bar (program icon, caption, close
// button), rounded corners when the theme asks for them, and dragging by the
// title bar or by any free spot of its face. A derived popup builds,
// draws and lays out its content through four hooks.
//
// Thread: the user-interface thread.

#include "DialogBase.h"
#include "WndChildBase.h"

#include <memory>

class CWndPopoTitle;

class CDlgPopupBase : public CDialogBase
{
public:
    static constexpr UINT kTitleId = 300;

    explicit CDlgPopupBase(QWidget* parent = nullptr);
    ~CDlgPopupBase() override;

    // The caption, drawn in the title bar.
    void SetTitle(const QString& text);
    int GetTitleHeight() const { return m_titleHeight; }
    // The title bar while the popup exists; null before and after.
    CWndPopoTitle* GetTitleBar() const { return m_title.get(); }

protected:
    // Called once the title bar exists, before OnInitDialog; the result is
    // not used.
    virtual int OnCreateClient() { return 0; }
    // Draws the content over the popup's face.
    virtual void OnDrawClient(mfcx::DC&) {}
    // Lays out the content after the title bar was placed.
    virtual void OnSizeClient(int, int) {}
    // Moves a child control to (x, y) of the popup's client area, keeping
    // its size.
    void MoveTo(int x, int y, QWidget* control);

    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<CWndPopoTitle> m_title; // from OnCreate to OnDestroy
    int m_titleHeight;
    CWindowDrag m_drag; // dragging by the face
};
