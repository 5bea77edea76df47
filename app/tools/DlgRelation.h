#pragma once

// The start-up question whether the player should open its recording files:
// OK associates ".264", ".avi", ".grec", ".h264", ".mdv" and ".mdvx" with
// it; Cancel changes no association. Its check box ([SYSTEM] AUTOCHK: ask
// at start) is stored as soon as it is clicked, whatever the answer.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"

#include <QCheckBox>
#include <QLabel>

class CDlgRelation : public CDlgPopupBase
{
public:
    static constexpr UINT kQuestionId = 1031;
    static constexpr UINT kAskAtStartId = 1035;

    explicit CDlgRelation(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override;

private:
    CCxTextButton m_ok;
    CCxTextButton m_cancel;
    QLabel m_question;
    QCheckBox m_askAtStart;
};
