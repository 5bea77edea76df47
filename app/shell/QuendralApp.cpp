#include "QuendralApp.h"

#include "AppKeys.h"
#include "AppProfile.h"
#include "FolderAlias.h"
#include "FolderUtil.h"
#include "Language.h"
#include "LogMgr.h"
#include "Message.h"
#include "ModulePath.h"
#include "QuendralDlg.h"
#include "Setting.h"
#include "SystemHelpers.h"
#include "TerminationSignals.h"
#include "UserMgr.h"
#include "WinTime.h"
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <sqlite3.h>

#include <filesystem>

namespace {

CQuendralApp* g_app = nullptr; // user-interface thread only

// How long a later start waits for the running instance to answer.
constexpr int kConnectMilliseconds = 3000;

} // namespace

CQuendralApp::CQuendralApp(CAppLibraries& libraries, std::vector<std::string> args, Restarter restart)
    : m_libraries(libraries), m_args(std::move(args)), m_restart(std::move(restart))
{
    g_app = this;
}

CQuendralApp::~CQuendralApp()
{
    CUserMgr::ReleaseInstance();
    CSetting::ReleaseSetting();
    g_app = nullptr;
}

CQuendralApp* CQuendralApp::GetApp()
{
    return g_app;
}

int CQuendralApp::ParseHandOverArgument(const std::vector<std::string>& args, int& type, std::string& path)
{
    type = 0;
    path.clear();
    if (args.size() < 2 || args[1].empty()) return 0;
    // The running instance has a working folder of its own.
    std::error_code error;
    path = std::filesystem::absolute(args[1], error).string();
    bool isFolder = false;
    if (error || !CFolderAlias::Exists(path, isFolder)) {
        path.clear();
        return 0;
    }
    type = isFolder ? 2 : 1;
    return 1;
}

bool CQuendralApp::HandOverToRunningInstance()
{
    if (m_instance.TakeLock()) return false;
    const std::unique_ptr<QLocalSocket> running = CInstanceChannel::ConnectToRunning(kConnectMilliseconds);
    if (!running || CSetting::GetInstance()->GetMulti() != 0) return false;
    int type = 0;
    std::string path;
    const int written = ParseHandOverArgument(m_args, type, path);
    if (written != 0) CSetting::WriteHandOverIni(type, path);
    CInstanceChannel::SendHandOver(*running, written);
    return true;
}

bool CQuendralApp::InitInstance()
{
    CLogMgr::GetInstance()->SetLogName(GetExeName());
    // A session that ends (log-out, Ctrl+C) closes the program in order,
    // whatever question or message is open at that moment, also before the
    // main window runs (the start-up question on file associations).
    m_termination =
        std::make_unique<CTerminationSignals>([this] { CTerminationSignals::EndModalRun(m_mainWnd); });
    m_libraries.InitPictures();
    CAppProfile::SetRegistryKey("qor");
    if (HandOverToRunningInstance()) return false;
    RemoveStaleTempFolders();
    // The first instance takes the hand-overs of later starts, as messages
    // to the main window (dropped while it does not run).
    m_instance.Listen([this](int written) {
        if (m_mainWnd != nullptr)
            mfcx::PostMsg(m_mainWnd->GetSafeHwnd(), WM_HANDOVER, static_cast<WPARAM>(written));
    });
    m_runRecord.userName = CUserMgr::GetInstance()->GetCurrentUser();
    GetLocalTime(&m_runRecord.start);
    m_userLog.OpenUserStore();
    m_libraries.InitGpsExport();
    m_libraries.InitPlayback();

    CSetting* setting = CSetting::GetInstance();
    setting->Load(m_args, GetAppPath());
    m_libraries.SetDefaultHardwareDecoding(setting->GetDxva2());
    m_appTitle = CLanguage::GetInstance()->GetString(LangId::AppTitle);
    m_libraries.SetMapLanguage(setting->GetLanguageFileName());
    // Qt's own windows (file and print dialogs, edit menus) speak it too.
    QCoreApplication::installTranslator(&m_qtTexts);

    RunMainDialog();
    ShutDown();
    return false;
}

void CQuendralApp::RunMainDialog()
{
    CQuendralDlg mainWnd;
    m_mainWnd = &mainWnd;
    m_keys = std::make_unique<CAppKeys>(mainWnd);
    mainWnd.DoModal();
    // The main window's maps go with it: at the end they need not free
    // what they loaded.
    m_libraries.BeginEnd();
    m_reopen = mainWnd.GetReopenArguments();
    m_keys.reset();
    m_mainWnd = nullptr;
    GetLocalTime(&m_runRecord.end);
    if (m_userLog.InsertRecord(m_runRecord) != SQLITE_OK)
        CLogMgr::GetInstance()->Write(3, "This run could not be recorded in the user log");
}

void CQuendralApp::ShutDown()
{
    m_instance.Close();
    m_libraries.EndGpsExport();
    m_libraries.EndPlayback();
    m_threadsRunOn = !m_libraries.EndMap();
    if (m_threadsRunOn)
        CLogMgr::GetInstance()->Write(3, "The map's threads did not end in time; the program ends without them");
    QCoreApplication::removeTranslator(&m_qtTexts);
    CLanguage::ReleaseLanguage();
    m_libraries.EndPictures();
    // What the run keeps for the next one is written here, in one go.
    CSetting* setting = CSetting::GetInstance();
    setting->SaveShieldList();
    if (!setting->SaveChanges()) CLogMgr::GetInstance()->Write(3, "The settings could not be saved");
    RemoveRunTempFolder();
    CLogMgr::GetInstance()->Write(2, "The program has closed");
    CLogMgr::GetInstance()->Close();
}

std::vector<UserLogRecord> CQuendralApp::QueryUserLog(const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    std::vector<_tagRunRecord> runs;
    m_userLog.QueryRecords(m_runRecord.userName, start, end, runs);
    std::vector<UserLogRecord> records;
    for (const _tagRunRecord& run : runs)
        records.push_back({QString::fromStdString(run.userName), run.start, run.end});
    return records;
}

int CQuendralApp::ExitInstance()
{
    // The lock and the listener are gone, so the new start runs as the
    // first instance instead of handing over to this one.
    if (CSetting::GetInstance()->m_restartRequested != 0 && !m_restart(m_reopen))
        CLogMgr::GetInstance()->Write(3, "The program could not be started again");
    return 0;
}
