// The application object: the order in which it starts and ends the
// libraries, the hand-over of a second start, the restart, and the keys it
// answers for the main window.

#include "IniFile.h"
#include "Language.h"
#include "MsgBox.h"
#include "QtTestSupport.h"
#include "QuendralApp.h"
#include "QuendralDlg.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"
#include "TimeUtil.h"

#include <QLineEdit>
#include <QLocalSocket>
#include <QTimer>

namespace {

using testsupport::ProcessUntil;

bool LockIsFree()
{
    HANDLE lock = CreateSingleInstanceMutex(CInstanceChannel::kInstanceName);
    CloseSingleInstanceMutex(lock);
    return lock != nullptr;
}

// Records the calls in order and what it sees of the program at each.
class RecordingLibraries final : public CAppLibraries
{
public:
    std::vector<std::string> calls;
    bool lockFreeAtEnd = false;
    bool mapThreadsEnd = true;

    void InitPictures() override { calls.push_back("init pictures"); }
    void InitGpsExport() override { calls.push_back("init gps export"); }
    void InitPlayback() override { calls.push_back("init playback"); }
    void SetDefaultHardwareDecoding(int mode) override
    {
        calls.push_back("hardware decoding " + std::to_string(mode));
    }
    void SetMapLanguage(const std::string& language) override { calls.push_back("map language " + language); }
    void BeginEnd() override { calls.push_back("begin end"); }
    void EndGpsExport() override
    {
        lockFreeAtEnd = LockIsFree();
        calls.push_back("end gps export");
    }
    void EndPlayback() override { calls.push_back("end playback"); }
    bool EndMap() override
    {
        calls.push_back("end map");
        return mapThreadsEnd;
    }
    void EndPictures() override { calls.push_back("end pictures"); }
};

class Application : public testsupport::UserFoldersTest
{
protected:
    // Runs the application; `during` runs once its main window is up, and
    // then the window is closed.
    bool Run(CQuendralApp& app, std::function<void(CQuendralDlg&)> during = {})
    {
        QTimer::singleShot(0, [&app, during] {
            CQuendralDlg* main = app.GetMainWnd();
            ASSERT_NE(main, nullptr);
            if (during) during(*main);
            if (app.GetMainWnd() != nullptr) main->EndDialog(mfcx::kIdCancel);
        });
        return app.InitInstance();
    }

    RecordingLibraries m_libraries;
    int m_restarts = 0;
    std::vector<std::string> m_reopened; // the arguments of the last restart
    CQuendralApp::Restarter m_restarter = [this](const std::vector<std::string>& arguments) {
        EXPECT_TRUE(LockIsFree()) << "a restart comes after the lock is given up";
        ++m_restarts;
        m_reopened = arguments;
        return true;
    };
    const std::string m_program = "/opt/zorvane/ZorvanePlayer";
};

TEST_F(Application, StartsAndEndsTheLibrariesInOrder)
{
    CQuendralApp app(m_libraries, {m_program}, m_restarter);
    bool lockHeld = false;
    bool listening = false;
    EXPECT_FALSE(Run(app, [&](CQuendralDlg& main) {
        lockHeld = !LockIsFree();
        listening = CInstanceChannel::ConnectToRunning(1000) != nullptr;
        EXPECT_NE(main.GetSafeHwnd(), nullptr);
        EXPECT_TRUE(main.isVisible());
        // For a reviewer's eye: the window as it shows (not compared).
        std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
        EXPECT_TRUE(main.grab().save(ZV_BINARY_DIR "/screenshots/main-window.png"));
    }));
    EXPECT_TRUE(lockHeld);
    EXPECT_TRUE(listening) << "the first instance takes hand-overs";
    const std::vector<std::string> expected = {"init pictures",       "init gps export",      "init playback",
                                               "hardware decoding 0", "map language chinese", "begin end",
                                               "end gps export",      "end playback",         "end map",
                                               "end pictures"};
    EXPECT_EQ(m_libraries.calls, expected);
    EXPECT_TRUE(m_libraries.lockFreeAtEnd) << "the lock goes before the libraries";
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(m_restarts, 0);
    EXPECT_FALSE(app.LeftThreadsRunning());
}

TEST_F(Application, MapThreadsStillRunningLeaveTheRestOfTheEndInPlace)
{
    m_libraries.mapThreadsEnd = false;
    CQuendralApp app(m_libraries, {m_program}, m_restarter);
    EXPECT_FALSE(Run(app));
    ASSERT_FALSE(m_libraries.calls.empty());
    EXPECT_EQ(m_libraries.calls.back(), "end pictures") << "the end goes on past the map";
    EXPECT_TRUE(app.LeftThreadsRunning()) << "main must then end the process without the Qt application";
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(Application, ASecondStartHandsItsFolderOverAndEnds)
{
    CInstanceChannel first;
    ASSERT_TRUE(first.TakeLock());
    std::vector<int> received;
    ASSERT_TRUE(first.Listen([&](int written) { received.push_back(written); }));

    const std::string folder = Home().Folder() + "2024-03-05";
    std::filesystem::create_directories(folder);
    CQuendralApp second(m_libraries, {m_program, folder}, m_restarter);
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(m_libraries.calls, std::vector<std::string>{"init pictures"}) << "nothing else was started";
    ASSERT_TRUE(ProcessUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<int>{1});
    int type = 0;
    std::string path;
    EXPECT_EQ(CSetting::ReadHandOverIni(type, path), 1);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(path, folder);

    // Without a path that exists, the running instance only comes forward.
    CQuendralApp third(m_libraries, {m_program, folder + "/missing"}, m_restarter);
    EXPECT_FALSE(third.InitInstance());
    ASSERT_TRUE(ProcessUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], 0);
    EXPECT_FALSE(std::filesystem::exists(CSetting::GetHandOverPath())) << "no hand-over file was written";
}

// Without a runtime folder the lock lies in the data folder; under a long
// home its path is too long for a socket, which then lies in a private
// folder of a short path.
TEST_F(Application, ALongHomeStillTakesHandOvers)
{
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_DATA_HOME", (Home().Folder() + std::string(100, 'h') + "/data").c_str(), 1);
    ASSERT_GT(SingleInstanceFolder().size(), 107u);
    CInstanceChannel first;
    ASSERT_TRUE(first.TakeLock());
    std::vector<int> received;
    ASSERT_TRUE(first.Listen([&](int written) { received.push_back(written); }));
    const std::unique_ptr<QLocalSocket> second = CInstanceChannel::ConnectToRunning(5000);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(CInstanceChannel::SendHandOver(*second, 1));
    ASSERT_TRUE(ProcessUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<int>{1});
}

TEST_F(Application, SeveralInstancesRunWhenTheSettingsAllowThem)
{
    CInstanceChannel first;
    ASSERT_TRUE(first.TakeLock());
    ASSERT_TRUE(first.Listen([](int) { ADD_FAILURE() << "nothing is handed over"; }));
    CIniFile settings;
    settings.SetValue("CONFIG", "Multi", "1");
    ASSERT_TRUE(settings.Save(CSetting::GetUserSettingsPath()));

    // The folder holds no recordings: on a slow machine its search ends, and
    // says so, before the window is closed.
    SetMessageBoxHandler([](const QString&, UINT) { return mfcx::kIdOk; });
    CQuendralApp second(m_libraries, {m_program, Home().Folder()}, m_restarter);
    EXPECT_FALSE(Run(second));
    SetMessageBoxHandler({});
    EXPECT_NE(std::find(m_libraries.calls.begin(), m_libraries.calls.end(), "init playback"),
              m_libraries.calls.end());
    ASSERT_TRUE(testsupport::ProcessPosted());
}

TEST_F(Application, ARestartStartsTheProgramAgainAfterItEnded)
{
    CQuendralApp app(m_libraries, {m_program}, m_restarter);
    EXPECT_FALSE(Run(app, [](CQuendralDlg&) { CSetting::GetInstance()->m_restartRequested = 1; }));
    EXPECT_EQ(m_restarts, 0);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(m_restarts, 1);
    EXPECT_TRUE(m_reopened.empty()) << "no folder was open";
}

// Each run ends as a row of the user log, from its start to its end, which
// the log panel's source finds in a query of the day.
TEST_F(Application, TheRunIsRecordedInTheUserLog)
{
    for (int run = 1; run <= 2; ++run) {
        CQuendralApp app(m_libraries, {m_program}, m_restarter);
        EXPECT_FALSE(Run(app));
        const _tagRunRecord& record = app.GetRunRecord();
        EXPECT_EQ(record.userName, "") << "nobody logs in";
        EXPECT_LE(CompareSystemTime(&record.start, &record.end), 0);

        SYSTEMTIME from = record.start;
        from.wHour = from.wMinute = from.wSecond = 0;
        SYSTEMTIME to = record.end;
        to.wHour = 23;
        to.wMinute = to.wSecond = 59;
        EXPECT_EQ(app.QueryUserLog(from, to).size(), static_cast<size_t>(run));
    }
}

TEST_F(Application, TheHandOverArgument)
{
    testsupport::WriteFile(Home().Path() / "rec.264", "x");
    // Deeper than the recordings' records hold: handed over all the same.
    const std::string deep = Home().Folder() + std::string(200, 'd') + "/" + std::string(200, 'e') + "/";
    std::filesystem::create_directories(deep);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(Home().Path());
    struct Case
    {
        std::vector<std::string> args;
        int result;
        int type;
        std::string path;
    };
    const Case cases[] = {
        {{"prog"}, 0, 0, ""},
        {{"prog", ""}, 0, 0, ""},
        {{"prog", "missing"}, 0, 0, ""},
        {{"prog", "rec.264"}, 1, 1, Home().Folder() + "rec.264"}, // made absolute for the running instance
        {{"prog", Home().Folder()}, 1, 2, Home().Folder()},
        {{"prog", deep}, 1, 2, deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        int type = -1;
        std::string path = "stale";
        EXPECT_EQ(CQuendralApp::ParseHandOverArgument(c.args, type, path), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(path, c.path);
    }
    std::filesystem::current_path(cwd);
}

void Press(QWidget& widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

TEST_F(Application, KeysOfTheMainWindow)
{
    CQuendralApp app(m_libraries, {m_program}, m_restarter);
    bool closedByEscape = false;
    std::vector<QString> asked;
    EXPECT_FALSE(Run(app, [&](CQuendralDlg& main) {
        auto* edit = new QLineEdit(&main);
        Press(*edit, Qt::Key_Space, " ");
        EXPECT_EQ(edit->text(), " ") << "a blank typed into a text field stays there";

        // A key meant for another window of the program is that window's.
        QDialog other;
        other.show();
        Press(other, Qt::Key_Escape);
        EXPECT_NE(app.GetMainWnd(), nullptr);

        Press(*edit, Qt::Key_F1);
        // The close question is answered OK.
        SetMessageBoxHandler([&](const QString& text, UINT) {
            asked.push_back(text);
            return mfcx::kIdOk;
        });
        Press(main, Qt::Key_Escape);
        SetMessageBoxHandler({});
        EXPECT_EQ(asked, std::vector<QString>{CLanguage::GetInstance()->GetString(LangId::CloseQuestion)});
        closedByEscape = !main.isVisible();
    }));
    EXPECT_TRUE(closedByEscape) << "Esc runs the main window's cancel";
}

} // namespace
