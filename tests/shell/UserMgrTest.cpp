// The user list: password digests, the limits on adding and deleting, the
// profile slots it writes and reads back, and the administrator's default
// hash as a setting.

#include "UserMgr.h"
#include "AppProfile.h"
#include "IniFile.h"
#include "ShellTestSupport.h"

namespace {

// The user list is read once into a singleton. It is released before and after each test so that
// every test reads the profile afresh. The registry key "qor" picks the profile that the list
// writes to.
class Users : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CUserMgr::ReleaseInstance();
        CAppProfile::SetRegistryKey("qor");
    }
    void TearDown() override
    {
        // The manager goes first. The key is cleared before the base TearDown restores the
        // environment variables.
        CUserMgr::ReleaseInstance();
        CAppProfile::SetRegistryKey("");
        UserFoldersTest::TearDown();
    }

    // Reads the CONFIG key from the profile file on each call, so it shows what was written to
    // disk. A missing or unreadable file reads as empty and gives nullopt.
    static std::optional<std::string> Profile(const char* key)
    {
        return CIniFile::Load(CAppProfile::GetProfilePath()).value_or(CIniFile{}).GetValue("CONFIG", key);
    }

    // Names start at user10, so count 20 adds user10 through user29. An ASSERT failure here only
    // leaves this helper.
    static void AddNumbered(CUserMgr& users, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(users.AddUser("user" + std::to_string(10 + i), CUserMgr::HashPassword("pw")));
    }
};

TEST_F(Users, PasswordsHashToLowerCaseMd5OfTheirUtf8Bytes)
{
    const struct
    {
        const char* password;
        const char* hash;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},      {"admin", "21232f297a57a5a743894a0e4a801fc3"},
        {"Admin", "e3afed0047b08059d0fada10f400c1e5"}, {"p@ss w0rd!", "9a6eaa171e0115966bc5dde62936b4b1"},
        {"密码", "a8105204604a0b11e916f3879aae3b0b"},
    };
    // The cases cover the empty password, two passwords that differ only in case, spaces with
    // punctuation, and non-ASCII text. The expected digests are lower case.
    for (const auto& c : cases)
        EXPECT_EQ(CUserMgr::HashPassword(c.password), c.hash) << c.password;
}

TEST_F(Users, TheListHoldsAtMostTwentyUsers)
{
    CUserMgr& users = *CUserMgr::GetInstance();
    AddNumbered(users, 20);
    // The twenty-first user is refused, and the list keeps all twenty without the new name.
    EXPECT_FALSE(users.AddUser("one too many", CUserMgr::HashPassword("pw")));
    CUserMgr::UserMap list;
    users.GetUsers(list);
    EXPECT_EQ(list.size(), 20u);
    EXPECT_EQ(list.count("one too many"), 0u);

    const std::string changed = CUserMgr::HashPassword("new");
    // At the limit, a name already in the list still takes a new hash. The count stays at 20 and
    // the stored hash is replaced.
    EXPECT_TRUE(users.AddUser("user15", changed)) << "a new hash for a listed user is no new user";
    users.GetUsers(list);
    EXPECT_EQ(list.at("user15"), changed);
    EXPECT_EQ(Profile("PwdCount"), "20");
}

TEST_F(Users, TheAdministratorHasItsOwnSlotsAndStays)
{
    CUserMgr& users = *CUserMgr::GetInstance();
    const std::string hash = CUserMgr::HashPassword("secret");
    ASSERT_TRUE(users.AddUser("admin", hash));
    ASSERT_TRUE(users.AddUser("bob", hash));
    // The administrator is written to the unnumbered USER and PWD keys. Other users fill the
    // numbered slots from 1.
    EXPECT_EQ(Profile("USER"), "admin");
    EXPECT_EQ(Profile("PWD"), hash);
    EXPECT_EQ(Profile("1_USER"), "bob");
    EXPECT_EQ(Profile("PwdCount"), "2") << "the administrator counts";

    // Deleting the administrator is refused, and the administrator stays in the list.
    EXPECT_FALSE(users.DeleteUser("admin"));
    CUserMgr::UserMap list;
    users.GetUsers(list);
    EXPECT_EQ(list.count("admin"), 1u);

    // IsAdmin compares the name exactly, case included. Without an argument it checks the current
    // user, and none is set here.
    EXPECT_TRUE(users.IsAdmin("admin"));
    EXPECT_FALSE(users.IsAdmin("Admin"));
    EXPECT_FALSE(users.IsAdmin()) << "nobody is logged in";
}

TEST_F(Users, DeletingRenumbersTheSlots)
{
    CUserMgr& users = *CUserMgr::GetInstance();
    for (const char* name : {"anna", "bert", "carl"})
        ASSERT_TRUE(users.AddUser(name, CUserMgr::HashPassword(name)));
    // After bert is deleted, carl moves from slot 3 to slot 2. The slot 3 keys are removed, not
    // left blank.
    EXPECT_TRUE(users.DeleteUser("bert"));
    // An unknown name counts as a successful delete.
    EXPECT_TRUE(users.DeleteUser("nobody")) << "an unknown name removes nothing";
    EXPECT_EQ(Profile("1_USER"), "anna");
    EXPECT_EQ(Profile("2_USER"), "carl");
    EXPECT_EQ(Profile("2_PWD"), CUserMgr::HashPassword("carl"));
    EXPECT_EQ(Profile("3_USER"), std::nullopt);
    EXPECT_EQ(Profile("3_PWD"), std::nullopt);
    EXPECT_EQ(Profile("PwdCount"), "2");
}

TEST_F(Users, NamesDifferingInCaseAreTwoUsers)
{
    CUserMgr& users = *CUserMgr::GetInstance();
    ASSERT_TRUE(users.AddUser("Driver", CUserMgr::HashPassword("a")));
    // The names are compared with case, so these two entries do not overwrite each other.
    ASSERT_TRUE(users.AddUser("driver", CUserMgr::HashPassword("b")));
    CUserMgr::UserMap list;
    users.GetUsers(list);
    EXPECT_EQ(list.size(), 2u);
}

// A change in a later run keeps the users saved before (the list is read
// back, not started empty); entries that are no user are passed over.
TEST_F(Users, TheListOfEarlierRunsIsKept)
{
    // The profile is written before the manager is first made, so the first GetInstance reads it.
    CIniFile profile;
    const std::string hash = CUserMgr::HashPassword("pw");
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"USER", "admin"},
                                                          {"PWD", hash},
                                                          {"1_USER", "司机甲"},
                                                          {"1_PWD", hash},
                                                          {"2_USER", "bad hash"},
                                                          {"2_PWD", "3C9E51A7D04B6F28E8C37A15B9D2064F"},
                                                          {"3_USER", "a name far longer than sixteen"},
                                                          {"3_PWD", hash},
                                                          {"5_USER", "after a gap"},
                                                          {"5_PWD", hash}})
        profile.SetValue("CONFIG", key, value);
    ASSERT_TRUE(profile.Save(CAppProfile::GetProfilePath()));

    CUserMgr& users = *CUserMgr::GetInstance();
    // Adding a user rewrites the profile from the list read back. The list drops the upper-case
    // digest and the name over sixteen characters, but keeps the entry after the missing slot 4.
    ASSERT_TRUE(users.AddUser("new", hash));
    CUserMgr::UserMap list;
    users.GetUsers(list);
    EXPECT_EQ(list,
              (CUserMgr::UserMap{{"admin", hash}, {"after a gap", hash}, {"new", hash}, {"司机甲", hash}}));
    // Four users are saved again as the administrator plus slots 1 to 3, so no slot 4 is left.
    EXPECT_EQ(Profile("PwdCount"), "4");
    EXPECT_EQ(Profile("4_USER"), std::nullopt);
}

TEST_F(Users, TheAdministratorsDefaultHashIsASetting)
{
    // Without a settings file, the built-in hash is returned.
    EXPECT_EQ(CUserMgr::GetInstance()->GetAdminDefaultHash(), "3c9e51a7d04b6f28e8c37a15b9d2064f");
    const std::string chosen = CUserMgr::HashPassword("site password");
    // A well-formed digest in ADMINPWD is taken as it is. A value that is not one falls back to
    // the built-in hash. The same instance picks up each rewrite of the file.
    for (const auto& [value, expected] : std::vector<std::pair<std::string, std::string>>{
             {chosen, chosen}, {"not a hash", "3c9e51a7d04b6f28e8c37a15b9d2064f"}}) {
        CIniFile settings;
        settings.SetValue("CONFIG", "ADMINPWD", value);
        ASSERT_TRUE(settings.Save(CSetting::GetUserSettingsPath()));
        EXPECT_EQ(CUserMgr::GetInstance()->GetAdminDefaultHash(), expected) << value;
    }
}

} // namespace
