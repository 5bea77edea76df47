#pragma once

// The title bar of a skinned popup: the theme's title gradient, the program
// icon, the popup's caption (its window text) and a close button (control
// 2000) that closes the popup as Esc does. The user drags the popup by it.
// With the theme's rounded design its two top corners are rounded.

#include "CxButton.h"
#include "WndChildBase.h"

class CWndPopoTitle : public CWndChildBase
{
public:
    static constexpr UINT kCloseId = 2000;

    explicit CWndPopoTitle(QWidget* parent = nullptr);

    void SetHeight(int height) { m_height = height; }
    int GetHeight() const { return m_height; }
    // The side of the icon square at this bar's height.
    int IconSide() const;
    CCxButton& CloseButton() { return m_close; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    CCxButton m_close;
    int m_height;
};
