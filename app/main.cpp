// ZorvanePlayer: the program's entry. The crash handler comes first, then
// the Qt application, then the application object, which runs the whole
// session and goes before the Qt application.

#include "AboutDlg.h"
#include "AppLibraries.h"
#include "CrashHandler.h"
#include "DlgRelation.h"
#include "GlobalFont.h"
#include "Message.h"
#include "ModulePath.h"
#include "ProcessUtil.h"
#include "QuendralApp.h"
#include "Setting.h"
#include "SkinNames.h"
#include "UserFolders.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    InstallCrashHandler("Quendral");
    // Under a file size limit a write past it fails with EFBIG, which its
    // writer reports, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    PreventSessionBusLaunch();
    // The windows scale themselves by the program's own DPI value.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    // Nothing here draws with OpenGL (pictures and maps are painted), so the
    // first window need not load the GL driver, which holds back the first
    // picture (on a virtual screen Mesa brings its whole compiler).
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(CUserFolders::kAppName);
    // The street map's tile requests name the program by these.
    QCoreApplication::setApplicationVersion(GetProgramFileVersion());
    QGuiApplication::setDesktopFileName(CUserFolders::kAppName);
    mfcx::InstallMessageDelivery();
    SetScreenDpi(MeasureScreenDpi());
    // The program's own skin decides its look, not the desktop's style.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(
        QIcon(QString::fromStdString(std::string(GetAppPath()) + SkinNames::kLogoFolder + SkinNames::kProgramIcon)));

    // Qt has taken its own options out of argv; the rest are the program's.
    const std::vector<std::string> args(argv, argv + argc);
    CSetting::GetInstance()->SetAssociationQuestion([] {
        CDlgRelation question;
        question.DoModal();
    });
    int code = 0;
    bool threadsRunOn = false;
    {
        CLinkedLibraries libraries;
        CQuendralApp app(libraries, args,
                         [](const std::vector<std::string>& arguments) { return RestartSelf(arguments) != FALSE; });
        app.InitInstance();
        code = app.ExitInstance();
        threadsRunOn = app.LeftThreadsRunning();
    }
    // The session is saved and closed. Threads that did not end in time
    // still use the Qt application: destroyed under them, it would free
    // what they use, so the process ends here instead.
    if (threadsRunOn) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
