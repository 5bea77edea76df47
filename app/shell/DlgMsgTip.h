#pragma once

// The skinned message box: a popup sized to its text, with the theme's
// message picture, the text, and one to three buttons by the box type.
//
// Types and answers (the type's low four bits count; other bits, such as
// icon flags, are ignored):
// - MB_OKCANCEL: OK and Cancel; OK answers kIdOk, Cancel and Esc kIdCancel;
// - MB_YESNOCANCEL: Yes, No and Cancel; kIdYes, kIdNo, kIdCancel (Esc);
// - MB_YESNO: Yes and No; kIdYes, kIdNo (Esc too);
// - MB_OK and any other type: OK; OK and Esc answer kIdOk.
// Enter and Space are the first button (OK or Yes) wherever the focus is.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"

#include <vector>

class CImgBase;

class CDlgMsgTip : public CDlgPopupBase
{
public:
    static constexpr UINT kNoId = 7;

    explicit CDlgMsgTip(UINT type, QWidget* parent = nullptr);

    // Measures the text (which sizes the box) and keeps it and the caption.
    void SetMessage(const QString& text, const QString& caption);

    // The text's size in characters and lines: each line counts its
    // characters (East Asian wide ones twice) without a trailing carriage
    // return; a line of up to 100 makes the widest line at least that long
    // and counts once; a longer line counts once per 100 started characters
    // and makes the widest line 100. The widest line starts at `widest`;
    // the line count is held to 3..50.
    static void MeasureText(const QString& text, int& widest, int& lines);
    // The box for a text of that size.
    static mfcx::Size BoxSize(int widest, int lines);
    // What a button answers in a box of the type: kIdOk for OK (or Yes),
    // kIdCancel for Cancel and Esc, kNoId for No.
    static int Answer(UINT type, UINT button);

protected:
    bool OnInitDialog() override;
    void OnDrawClient(mfcx::DC& dc) override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(UINT id, UINT code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The buttons the type shows, in their row order.
    std::vector<CCxTextButton*> ShownButtons();

    CCxTextButton m_cancel;
    CCxTextButton m_ok;
    CCxTextButton m_no;
    UINT m_type;
    CImgBase* m_picture = nullptr; // the picture cache's
    QString m_caption;
    QString m_message;
    int m_widest = 30;
    int m_lines = 3;
};
