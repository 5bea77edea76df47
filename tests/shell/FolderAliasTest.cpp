// The short names of folders deeper than the recordings' records hold:
// bound to the folder opened, valid while held, and let go with their
// descriptors.

#include "FolderAlias.h"
#include "ShellTestSupport.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class FolderAliasTest : public testsupport::UserFoldersTest
{
protected:
    // A folder deeper than kLongFolder under the test's home, holding a
    // file "which" with the text.
    std::string DeepFolder(const std::string& name, const std::string& text) const
    {
        fs::path folder = Home().Path();
        for (int level = 0; level < 3; ++level)
            folder /= std::string(60, static_cast<char>('a' + level));
        folder /= name;
        fs::create_directories(folder);
        testsupport::WriteFile(folder / "which", text);
        return folder.string() + "/";
    }
};

size_t OpenDescriptors()
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

bool Exists(const std::string& path)
{
    bool folder = false;
    return CFolderAlias::Exists(path, folder);
}

// A short name leads to the folder it was given for, whatever is put at its
// path later: a folder put there in its place gets a name of its own, and
// the first name still reads the first folder while it is held. A name let
// go names nothing, never another folder.
TEST_F(FolderAliasTest, AShortNameLeadsToItsOwnFolderUntilLetGo)
{
    const std::string deep = DeepFolder("x", "first");
    CFolderAlias::Hold first;
    const std::string firstFile = CFolderAlias::Short(deep + "which", first);
    ASSERT_TRUE(first);
    EXPECT_LT(firstFile.size(), CFolderAlias::kLongFolder);
    EXPECT_EQ(testsupport::ReadFile(firstFile), "first");
    EXPECT_EQ(CFolderAlias::Real(firstFile), deep + "which");
    // The same folder at the same path keeps its name; a path through the
    // name keeps it too.
    CFolderAlias::Hold again;
    EXPECT_EQ(CFolderAlias::Short(deep, again) + "which", firstFile);
    EXPECT_EQ(again, first);
    CFolderAlias::Hold through;
    EXPECT_EQ(CFolderAlias::Short(firstFile, through), firstFile);
    EXPECT_EQ(through, first);

    fs::rename(fs::path(deep).parent_path(), fs::path(deep).parent_path().string() + ".old");
    DeepFolder("x", "second");
    CFolderAlias::Hold second;
    const std::string secondFile = CFolderAlias::Short(deep + "which", second);
    ASSERT_TRUE(second);
    EXPECT_NE(secondFile, firstFile);
    EXPECT_EQ(testsupport::ReadFile(secondFile), "second");
    EXPECT_EQ(testsupport::ReadFile(firstFile), "first");
    EXPECT_EQ(CFolderAlias::Real(secondFile), deep + "which");

    first.reset();
    again.reset();
    EXPECT_TRUE(Exists(firstFile)) << "still held by the path through it";
    through.reset();
    EXPECT_FALSE(Exists(firstFile));
    EXPECT_FALSE(CFolderAlias::HoldOf(firstFile));
    EXPECT_EQ(testsupport::ReadFile(secondFile), "second");
}

// Each folder's descriptor goes with its last hold, so that a disk of such
// folders can be unmounted, and there is no limit to how many folders one
// run reads one after another.
TEST_F(FolderAliasTest, FoldersLetGoLeaveNoDescriptorOpen)
{
    size_t open = 0;
    for (int n = 0; n < 100; ++n) {
        const std::string deep = DeepFolder(std::to_string(n), std::to_string(n));
        CFolderAlias::Hold hold;
        const std::string file = CFolderAlias::Short(deep + "which", hold);
        ASSERT_TRUE(hold) << n;
        EXPECT_EQ(testsupport::ReadFile(file), std::to_string(n));
        hold.reset();
        // The first made the run's folder for the names (and its lock).
        if (n == 0) open = OpenDescriptors();
    }
    EXPECT_EQ(OpenDescriptors(), open);
}

} // namespace
