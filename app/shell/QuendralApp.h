#pragma once

// The application: the start-up of the program, the hand-over of a second
// start to the instance already running, the modal run of the main window,
// the release of the libraries in a fixed order, and the restart when a
// setting asks for one.
//
// Start-up, in this order: the log name; the picture library; the profile
// root "qor"; the user's instance lock. When another instance of the user
// runs and the settings do not allow several ([CONFIG] Multi 0), the start
// writes the hand-over file (when its argument names an existing file or
// folder), hands WM_HANDOVER to the running instance and ends, having
// started nothing else. Otherwise: the hand-over listener (first instance
// only), the GPS export library, the playback core, the map library, the
// settings and the command line, the default hardware decoding, the title,
// the map language, then the main window; when the main window closes, the
// run (its user, start and end) is recorded in the user log, a database in
// the user's data folder opened at start-up. Shut-down: the lock and the
// listener, the GPS export library, the playback core, the map library, the
// language texts, the picture library, the settings the run keeps (one
// write), the run's temporary files, the log. A termination signal at any
// point closes the open windows and so ends the run in this order, or ends
// the process at once when that does not happen in time
// (CTerminationSignals).
//
// Thread: the user-interface thread.

#include "AppLibraries.h"
#include "DlgPanelLog.h"
#include "InstanceChannel.h"
#include "LocalDatabaseUserLog.h"
#include "QtTexts.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQuendralDlg;
class CAppKeys;
class CTerminationSignals;

class CQuendralApp
{
public:
    // Starts the program again without arguments; true when it started.
    // Starts the program again with the arguments (what to open again).
    using Restarter = std::function<bool(const std::vector<std::string>& arguments)>;

    // args: the program's command line, args[0] being the program.
    CQuendralApp(CAppLibraries& libraries, std::vector<std::string> args, Restarter restart);
    ~CQuendralApp();
    CQuendralApp(const CQuendralApp&) = delete;
    CQuendralApp& operator=(const CQuendralApp&) = delete;

    // The one application object while it exists.
    static CQuendralApp* GetApp();

    // The whole run: start-up, the main window, shut-down. Always false, as
    // the program then ends (through ExitInstance).
    bool InitInstance();
    // Starts the program again when the settings asked for a restart; the
    // program's exit code.
    int ExitInstance();
    // After InitInstance: the map's threads did not end in time (a busy
    // machine starves them) and still use the Qt application, which must
    // then not be destroyed: the process ends without it once this object
    // is gone.
    bool LeftThreadsRunning() const { return m_threadsRunOn; }

    // The hand-over of a command line: its second argument made absolute;
    // type 2 for an existing folder, 1 for an existing file, else 0. 1 when
    // the type is not 0.
    static int ParseHandOverArgument(const std::vector<std::string>& args, int& type, std::string& path);

    // Linux is never Windows XP.
    int IsWinXP() const { return 0; }
    // The title of the program's windows and message boxes.
    const QString& GetAppTitle() const { return m_appTitle; }
    // The main window while it runs, else null.
    CQuendralDlg* GetMainWnd() const { return m_mainWnd; }
    // This run as the user log will hold it (its end is set when the main
    // window closes).
    const _tagRunRecord& GetRunRecord() const { return m_runRecord; }
    // The log panel's record source: the runs between the two times that
    // this run's user may see (every user's for the administrator).
    std::vector<UserLogRecord> QueryUserLog(const SYSTEMTIME& start, const SYSTEMTIME& end);

private:
    // True when this start handed over to a running instance (and ends).
    bool HandOverToRunningInstance();
    void RunMainDialog();
    void ShutDown();

    CAppLibraries& m_libraries;
    const std::vector<std::string> m_args;
    const Restarter m_restart;
    std::vector<std::string> m_reopen; // the main window's folder and group, for a restart
    CInstanceChannel m_instance;
    _tagRunRecord m_runRecord;
    CLocalDatabaseUserLog m_userLog; // closed when it could not be opened
    QString m_appTitle;
    CQuendralDlg* m_mainWnd = nullptr; // while RunMainDialog runs
    std::unique_ptr<CAppKeys> m_keys;
    CQtTexts m_qtTexts; // installed while the language file is set
    bool m_threadsRunOn = false; // set by ShutDown
    // From the start of InitInstance to the end of the object.
    std::unique_ptr<CTerminationSignals> m_termination;
};
