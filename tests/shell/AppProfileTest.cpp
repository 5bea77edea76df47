// The application's profile: the values kept per user under the profile
// root, in the user's config folder.

#include "AppProfile.h"
#include "ShellTestSupport.h"

namespace {

// Uses the user-folder fixture as it is, with no members of its own.
class Profile : public testsupport::UserFoldersTest
{
};

// The key "qor" puts the profile at Registry/qor.ini under the config folder, and unset values
// return the given defaults. A null value removes one entry. A null key removes the whole section,
// so COUNT falls back to 0. With an empty key, writes fail.
TEST_F(Profile, ValuesRoundTripAndCanBeRemoved)
{
    CAppProfile::SetRegistryKey("qor");
    EXPECT_EQ(CAppProfile::GetProfilePath(), ConfigFolder() + "Registry/qor.ini");
    EXPECT_EQ(CAppProfile::GetProfileString("CONFIG", "USER1", "none"), "none");
    EXPECT_EQ(CAppProfile::GetProfileInt("CONFIG", "COUNT", 7), 7);

    EXPECT_TRUE(CAppProfile::WriteProfileString("CONFIG", "USER1", "admin"));
    EXPECT_TRUE(CAppProfile::WriteProfileInt("CONFIG", "COUNT", 2));
    EXPECT_EQ(CAppProfile::GetProfileString("CONFIG", "USER1", ""), "admin");
    EXPECT_EQ(CAppProfile::GetProfileInt("CONFIG", "COUNT", 0), 2);

    EXPECT_TRUE(CAppProfile::WriteProfileString("CONFIG", "USER1", nullptr));
    EXPECT_EQ(CAppProfile::GetProfileString("CONFIG", "USER1", "gone"), "gone");
    EXPECT_TRUE(CAppProfile::WriteProfileString("CONFIG", nullptr, nullptr));
    EXPECT_EQ(CAppProfile::GetProfileInt("CONFIG", "COUNT", 0), 0) << "the whole section removed";

    CAppProfile::SetRegistryKey("");
    EXPECT_FALSE(CAppProfile::WriteProfileString("CONFIG", "USER1", "x")) << "no root, nothing stored";
}

} // namespace
