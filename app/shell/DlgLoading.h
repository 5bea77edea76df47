#pragma once

// The loading popup: a small borderless box with an animation and the
// text "Loading...", shown by the main window while it searches and
// filters.
//
// Thread: the user-interface thread.

#include "AnimatedPicture.h"
#include "Dialog.h"

#include <QLabel>

class CDlgLoading : public mfcx::Dialog
{
public:
    static constexpr UINT kPictureId = 1184;
    static constexpr UINT kTextId = 1185;
    static constexpr COLORREF kFace = RGB(230, 230, 230);

    explicit CDlgLoading(QWidget* parent = nullptr);

    // Starts the animation and shows the box.
    void ShowLoading();
    // Stops the animation, centres the box on the screen and hides it.
    void HideLoading();
    const CAnimatedPicture& Picture() const { return m_picture; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnDestroy() override;
    void showEvent(QShowEvent* event) override;

private:
    void CentreOnScreen();

    QLabel m_text;
    CAnimatedPicture m_picture;
};
