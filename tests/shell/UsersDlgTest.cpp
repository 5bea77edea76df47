// The user list popup and its user-info popup over the program's user
// list: the checks of the fields, adding, changing a password and deleting
// with the administrator's rules; each popup also drawn into the build
// folder's screenshots/ for a look.

#include "AppProfile.h"
#include "ControlId.h"
#include "DlgUserInfo.h"
#include "DlgUserMgr.h"
#include "ProgramFolderTest.h"
#include "UserMgr.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace {

using testsupport::ProcessUntil;

// Works like the Users fixture: the profile key is set and the singleton released around each
// test. Every message box is routed to the handler instead of being shown.
class UserPopups : public testsupport::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CAppProfile::SetRegistryKey("qor");
        CUserMgr::ReleaseInstance();
        // Message boxes are kept and answered as the test says.
        SetMessageBoxHandler([this](const QString& text, UINT) {
            m_messages.push_back(text);
            return m_answer;
        });
    }
    void TearDown() override
    {
        CUserMgr::ReleaseInstance();
        CAppProfile::SetRegistryKey("");
        ProgramFolderTest::TearDown();
    }

    static QString Text(LangId id) { return CLanguage::GetInstance()->GetString(id); }
    static CUserMgr& Users() { return *CUserMgr::GetInstance(); }
    // Returns an empty string when the name is not listed. Tests use this to check that nothing
    // was stored.
    static std::string HashOf(const std::string& name)
    {
        CUserMgr::UserMap users;
        Users().GetUsers(users);
        const auto found = users.find(name);
        return found != users.end() ? found->second : std::string();
    }
    static QLineEdit* Field(QWidget& popup, UINT id) { return qobject_cast<QLineEdit*>(mfcx::GetDlgItem(&popup, id)); }
    // A null name leaves the name field as it is, as the change-password popup needs.
    static void Fill(QWidget& popup, const char* name, const char* password, const char* confirm)
    {
        if (name != nullptr) Field(popup, CDlgUserInfo::kNameId)->setText(name);
        Field(popup, CDlgUserInfo::kPasswordId)->setText(password);
        Field(popup, CDlgUserInfo::kConfirmId)->setText(confirm);
    }
    // Runs `act` on the user-info popup once it runs modally; a popup left
    // open is closed after a bound.
    static void OnInfoPopup(std::function<void(CDlgUserInfo&)> act)
    {
        // The timer has no parent and polls every 10 ms until the info popup is the active modal
        // widget. It then stops, deletes itself later and runs act inside the popup's modal loop.
        // It must be armed before the command that opens the popup, because that command does not
        // return until the popup closes.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            auto* info = dynamic_cast<CDlgUserInfo*>(QApplication::activeModalWidget());
            if (info == nullptr) return;
            poll->stop();
            poll->deleteLater();
            act(*info);
        });
        poll->start();
        // After ten seconds an info popup still open is closed, so a failed act cannot hang the
        // test.
        QTimer::singleShot(10000, [] {
            if (auto* stuck = dynamic_cast<CDlgUserInfo*>(QApplication::activeModalWidget())) stuck->close();
        });
    }

    // Message boxes are answered with OK unless a test changes this.
    int m_answer = mfcx::kIdOk;
};

TEST_F(UserPopups, TheUserInfoPopupStoresAHashOnlyForACheckedEntry)
{
    CDlgUserInfo add;
    // The popup is shown modeless, so the test drives it directly without a modal loop.
    ASSERT_TRUE(add.CreateModeless(nullptr));
    EXPECT_EQ(add.windowTitle(), Text(LangId::AddUserTitle));
    for (UINT id : {CDlgUserInfo::kNameId, CDlgUserInfo::kPasswordId, CDlgUserInfo::kConfirmId})
        EXPECT_EQ(Field(add, id)->maxLength(), 16) << id;
    EXPECT_EQ(Field(add, CDlgUserInfo::kPasswordId)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Field(add, CDlgUserInfo::kConfirmId)->echoMode(), QLineEdit::Password);

    struct Case
    {
        const char* name;
        const char* password;
        const char* confirm;
        LangId message;
    };
    // Empty name, empty password, empty confirmation, and two passwords that differ only in case.
    // Each shows exactly one message and leaves the popup open.
    for (const Case& c : {Case{"", "pw", "pw", LangId::FieldEmpty}, Case{"bob", "", "", LangId::FieldEmpty},
                          Case{"bob", "pw", "", LangId::FieldEmpty},
                          Case{"bob", "Secret", "secret", LangId::PasswordsDiffer}}) {
        m_messages.clear();
        Fill(add, c.name, c.password, c.confirm);
        add.SendCommand(mfcx::kIdOk);
        EXPECT_EQ(m_messages, std::vector<QString>{Text(c.message)}) << c.name << "/" << c.password;
        EXPECT_TRUE(add.isVisible()) << "the popup stays";
    }
    Fill(add, "bob", "secret", "secret");
    Save(add, "user-info.png");
    m_messages.clear();
    // Valid input shows UserSaved, hides the popup, stores the hash in the list and clears the
    // password field.
    add.SendCommand(mfcx::kIdOk);
    EXPECT_EQ(m_messages, std::vector<QString>{Text(LangId::UserSaved)});
    EXPECT_FALSE(add.isVisible());
    EXPECT_EQ(HashOf("bob"), CUserMgr::HashPassword("secret"));
    EXPECT_EQ(add.GetHash(), CUserMgr::HashPassword("secret"));
    EXPECT_TRUE(Field(add, CDlgUserInfo::kPasswordId)->text().isEmpty()) << "the password is not kept";
    add.DestroyWindow();

    // A full list (20 users with the administrator) keeps the popup open
    // and stores nothing.
    for (int i = 1; i < 20; ++i) ASSERT_TRUE(Users().AddUser("user" + std::to_string(i), CUserMgr::HashPassword("pw")));
    // Bob and the nineteen users just added make twenty, so a further entry is refused.
    CDlgUserInfo full;
    ASSERT_TRUE(full.CreateModeless(nullptr));
    Fill(full, "one more", "pw", "pw");
    m_messages.clear();
    full.SendCommand(mfcx::kIdOk);
    EXPECT_TRUE(full.isVisible());
    // A full list refuses the entry without showing any message.
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(HashOf("one more"), "");
    full.DestroyWindow();

    // Changing a password keeps the name as given.
    CDlgUserInfo change;
    // The mode and the name are set before the popup is made, so it opens disabled and already
    // showing the name.
    change.SetMode(CDlgUserInfo::kChangePassword);
    change.SetUserName("bob");
    ASSERT_TRUE(change.CreateModeless(nullptr));
    EXPECT_EQ(change.windowTitle(), Text(LangId::ChangePasswordTitle));
    EXPECT_FALSE(Field(change, CDlgUserInfo::kNameId)->isEnabled());
    EXPECT_EQ(Field(change, CDlgUserInfo::kNameId)->text(), "bob");
    // Only the passwords are filled, because the name field is disabled.
    Fill(change, nullptr, "other", "other");
    change.SendCommand(mfcx::kIdOk);
    EXPECT_EQ(HashOf("bob"), CUserMgr::HashPassword("other"));
    change.DestroyWindow();
}

TEST_F(UserPopups, TheUserListAddsChangesAndDeletesUnderTheAdministratorsRules)
{
    // The administrator is added first so that it takes the first row.
    ASSERT_TRUE(Users().AddUser(CUserMgr::kAdminName, CUserMgr::HashPassword("root")));
    ASSERT_TRUE(Users().AddUser("carol", CUserMgr::HashPassword("c")));
    CDlgUserMgr list;
    ASSERT_TRUE(list.CreateModeless(nullptr));
    auto* rows = qobject_cast<QTableWidget*>(mfcx::GetDlgItem(&list, CDlgUserMgr::kListId));
    ASSERT_NE(rows, nullptr);
    // Reads column 0 of every row in the order shown.
    auto names = [&] {
        std::vector<std::string> shown;
        for (int i = 0; i < rows->rowCount(); ++i) shown.push_back(rows->item(i, 0)->text().toStdString());
        return shown;
    };
    // Selects the row holding the name. A name not shown gives the index rowCount, which selects
    // no row.
    auto select = [&](const char* name) {
        const auto shown = names();
        rows->selectRow(static_cast<int>(std::find(shown.begin(), shown.end(), name) - shown.begin()));
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"admin", "carol"}));
    EXPECT_EQ(list.GetSelectedName(), "admin") << "the first user is selected";
    EXPECT_EQ(list.windowTitle(), Text(LangId::UsersTitle));

    // Add: the user-info popup in add mode.
    OnInfoPopup([](CDlgUserInfo& info) {
        EXPECT_EQ(info.windowTitle(), Text(LangId::AddUserTitle));
        Fill(info, "dave", "d1", "d1");
        info.SendCommand(mfcx::kIdOk);
    });
    // The poll set just above fills in the popup while this command waits in its modal loop. The
    // list then shows dave last.
    list.SendCommand(CDlgUserMgr::kAddId);
    EXPECT_EQ(names(), (std::vector<std::string>{"admin", "carol", "dave"}));
    EXPECT_EQ(HashOf("dave"), CUserMgr::HashPassword("d1"));
    Save(list, "user-list.png");

    // Change password of the selected user.
    select("carol");
    OnInfoPopup([](CDlgUserInfo& info) {
        EXPECT_EQ(Field(info, CDlgUserInfo::kNameId)->text(), "carol");
        EXPECT_FALSE(Field(info, CDlgUserInfo::kNameId)->isEnabled());
        Fill(info, nullptr, "new", "new");
        info.SendCommand(mfcx::kIdOk);
    });
    list.SendCommand(CDlgUserMgr::kChangePasswordId);
    EXPECT_EQ(HashOf("carol"), CUserMgr::HashPassword("new"));

    // Nothing selected: both ask for a selection.
    rows->clearSelection();
    m_messages.clear();
    list.SendCommand(CDlgUserMgr::kChangePasswordId);
    list.SendCommand(CDlgUserMgr::kDeleteId);
    EXPECT_EQ(m_messages, (std::vector<QString>{Text(LangId::NoUserSelected), Text(LangId::NoUserSelected)}));

    // Delete: asked first; the administrator is refused; the current user
    // is passed over without a question.
    struct Case
    {
        const char* name;
        int answer;
        std::vector<LangId> messages;
        std::vector<std::string> left;
    };
    // The current user is dave, so the third case below deletes nothing and asks nothing.
    Users().SetCurrentUser("dave");
    // Cancel keeps carol. The administrator is asked first and then refused with the
    // FileNotDeleted text. The current user is skipped without a question. OK on carol removes
    // her.
    for (const Case& c :
         {Case{"carol", mfcx::kIdCancel, {LangId::DeleteUserQuestion}, {"admin", "carol", "dave"}},
          Case{"admin", mfcx::kIdOk, {LangId::DeleteUserQuestion, LangId::FileNotDeleted}, {"admin", "carol", "dave"}},
          Case{"dave", mfcx::kIdOk, {}, {"admin", "carol", "dave"}},
          Case{"carol", mfcx::kIdOk, {LangId::DeleteUserQuestion}, {"admin", "dave"}}}) {
        select(c.name);
        m_messages.clear();
        // Set before each delete so that the question is answered as the case says.
        m_answer = c.answer;
        list.SendCommand(CDlgUserMgr::kDeleteId);
        std::vector<QString> expected;
        for (LangId id : c.messages) expected.push_back(Text(id));
        EXPECT_EQ(m_messages, expected) << c.name;
        EXPECT_EQ(names(), c.left) << c.name;
    }
    CUserMgr::UserMap kept;
    Users().GetUsers(kept);
    // Only the administrator and dave are left.
    EXPECT_EQ(kept.size(), 2u);
    for (const auto& [name, hash] : kept)
        EXPECT_FALSE(rows->findItems(QString::fromStdString(hash), Qt::MatchContains).size() > 0) << "no hash shown";
    list.DestroyWindow();
}

} // namespace
