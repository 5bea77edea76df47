#pragma once

// The about box: the program icon, its version and a line about it.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"

#include <QLabel>

#include <string>

class CImgBase;

class CAboutDlg : public CDlgPopupBase
{
public:
    static constexpr UINT kVersionId = 1201;
    static constexpr UINT kTextId = 1202;

    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnDrawClient(mfcx::DC& dc) override;

private:
    CCxTextButton m_ok;
    QLabel m_version;
    QLabel m_text;
};

// [FILE] VERSION of "ver.ini" in the program folder (the user's copy first),
// at most 258 characters; empty when there is none.
QString GetVerIniVersion(const std::string& programFolder);
// The version the program was built as.
QString GetProgramFileVersion();
