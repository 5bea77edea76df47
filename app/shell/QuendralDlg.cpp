#include "QuendralDlg.h"

#include "Language.h"
#include "LogMgr.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 760;

} // namespace

CQuendralDlg::CQuendralDlg() = default;

bool CQuendralDlg::OnInitDialog()
{
    setObjectName("ZorvanePlayer");
    SetWindowText(CLanguage::GetInstance()->GetString(LangId::AppTitle));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(std::min(kInitialWidth, screen.width()), std::min(kInitialHeight, screen.height()));
    setGeometry(QRect(screen.center() - QPoint(size.width() / 2, size.height() / 2), size));
    return true;
}

LRESULT CQuendralDlg::OnMessage(mfcx::Msg& msg)
{
    if (msg.message == WM_HANDOVER) OnHandOver(msg.wParam);
    m_frameInfo.OnMessage(msg);
    return 0;
}

void CQuendralDlg::OnHandOver(WPARAM written)
{
    int type = 0;
    std::string path;
    if (written != 0 && CSetting::ReadHandOverIni(type, path)) {
        CLogMgr::GetInstance()->Write(2, "Handed over by a later start: %s %s", type == 2 ? "folder" : "file",
                                      path.c_str());
    }
    // The window comes forward in any case, as the later start asked.
    showNormal();
    raise();
    activateWindow();
}
