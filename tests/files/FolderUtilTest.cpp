/*
 * Tests the folder helpers: creating a chain of missing folders, existence checks, deleting and
 * copying trees, and choosing a writable output folder. The delete and copy tests place symbolic
 * links inside the tree to check that neither follows a link out of it. The last test points
 * XDG_DATA_HOME at a temporary folder, so the fallback folder is created under TempDir.
 */
#include "FolderUtil.h"
#include "TestSupport.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(FolderTree, CreatesMissingLevelsAndAnswersWhetherTheyExisted)
{
    TempDir dir;
    const std::string deep = dir.Folder() + "a/b/c";
    // The result says whether the folder already existed: false the first time, although all three
    // levels are made, and true the second time.
    EXPECT_FALSE(CreateFolderTree(deep.c_str()));
    EXPECT_TRUE(IsFolderExist(deep.c_str()));
    EXPECT_TRUE(CreateFolderTree(deep.c_str()));
    // A relative name with no separator gives false.
    EXPECT_FALSE(CreateFolderTreeW(L"relative-without-separator"));

    int isFolder = -1;
    // Existence comes back as 1 and isFolder is set to 1 for a folder; the out pointer may be
    // null.
    EXPECT_EQ(IsPathExist(deep.c_str(), &isFolder), 1);
    EXPECT_EQ(isFolder, 1);
    EXPECT_EQ(CommonUtil::IsPathExist(deep.c_str(), nullptr), 1);
    WriteFile(dir.Path() / "f.txt", "x");
    EXPECT_TRUE(CommonUtil::IsFileExist((dir.Folder() + "f.txt").c_str()));
    EXPECT_FALSE(IsFileExist(deep.c_str()));
    EXPECT_FALSE(IsFolderExist((dir.Folder() + "f.txt").c_str()));
    // A 300-character last name is expected to fail and leave nothing on disk.
    const std::string tooLong = dir.Folder() + std::string(300, 'n');
    EXPECT_FALSE(CreateFolderTree(tooLong.c_str()));
    std::error_code error;
    EXPECT_FALSE(fs::exists(tooLong, error));
}

TEST(FolderTree, DeleteRemovesDotFilesButNeverFollowsALinkOutOfTheTree)
{
    TempDir outside, dir;
    WriteFile(outside.Path() / "keep.txt", "precious");
    const fs::path tree = dir.Path() / "tree";
    WriteFile(tree / ".hidden", "h");
    WriteFile(tree / "sub" / "file.bin", "b");
    // A link inside the tree points at a folder outside it; deleting the tree must remove only the
    // link and keep keep.txt.
    fs::create_directory_symlink(outside.Path(), tree / "sub" / "link");

    EXPECT_TRUE(DeleteFolderTree(tree.c_str()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadFile(outside.Path() / "keep.txt"), "precious");

    EXPECT_FALSE(DeleteFolderTree(tree.c_str())) << "nothing to delete";
    fs::create_directory_symlink(outside.Path(), dir.Path() / "alias");
    // A path that is itself a link to a folder is refused, and its target keeps its contents.
    EXPECT_FALSE(DeleteFolderTree((dir.Folder() + "alias").c_str())) << "a link is not a folder to empty";
    EXPECT_TRUE(fs::exists(outside.Path() / "keep.txt"));
}

TEST(FolderTree, DeleteReportsAFileThatStays)
{
    TempDir dir;
    const fs::path tree = dir.Path() / "tree";
    WriteFile(tree / "readonly.txt", "r");
    // Only the file loses write permission and its folder stays writable, yet the file is expected
    // to stay and the call to report false.
    fs::permissions(tree / "readonly.txt", fs::perms::owner_read);
    EXPECT_FALSE(DeleteFolderTree(tree.c_str()));
    EXPECT_TRUE(fs::exists(tree / "readonly.txt"));
}

TEST(FolderTree, CopyGivesTheSameTreeWithOrWithoutTrailingSeparator)
{
    TempDir dir;
    const fs::path source = dir.Path() / "src";
    WriteFile(source / "a.txt", "a");
    WriteFile(source / "sub" / "b.txt", "b");
    // A link inside the source back to the source makes a loop, which the copy must not enter.
    fs::create_directory_symlink(source, source / "sub" / "loop");
    // Copies into dst0 and dst1, named from the suffix length, so both runs can be checked
    // separately.
    for (const std::string& suffix : {std::string(), std::string("/")}) {
        const fs::path destination = dir.Path() / ("dst" + std::to_string(suffix.size()));
        EXPECT_TRUE(CopyFolderTree(destination.c_str(), (source.string() + suffix).c_str()));
        EXPECT_EQ(ReadFile(destination / "a.txt"), "a");
        EXPECT_EQ(ReadFile(destination / "sub" / "b.txt"), "b");
        EXPECT_FALSE(fs::exists(destination / "sub" / "loop" / "a.txt")) << "the link loop is not entered";
    }
    // A missing source fails, while an empty folder copies to a new empty folder.
    EXPECT_FALSE(CopyFolderTree((dir.Folder() + "x").c_str(), (dir.Folder() + "missing").c_str()));
    fs::create_directory(dir.Path() / "empty");
    EXPECT_TRUE(CopyFolderTreeW(Utf8ToWide(dir.Folder() + "empty-copy").c_str(), Utf8ToWide(dir.Folder() + "empty").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "empty-copy"));
}

TEST(FolderTree, PrepareWritableFolderFallsBackToTheUserDataFolder)
{
    TempDir dir;
    char path[MAX_PATH] = {};
    const std::string writable = dir.Folder() + "out/";
    // path is edited in place. A writable path comes back as given, and no "~tm_p~" file is left
    // in it.
    std::snprintf(path, sizeof path, "%s", writable.c_str());
    EXPECT_NE(PrepareWritableFolder('C', "Output", path), 0);
    EXPECT_EQ(path, writable);
    EXPECT_FALSE(fs::exists(writable + "~tm_p~"));

    // A file where a parent folder should be makes the path unwritable.
    const std::string dataHome = dir.Folder() + "data";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    WriteFile(dir.Path() / "blocker", "x");
    std::snprintf(path, sizeof path, "%s", (dir.Folder() + "blocker/out/").c_str());
    // Because "blocker" is a file, the path falls back to the data home plus an application
    // folder, the "Output" subfolder and a trailing slash, and that folder is created.
    PrepareWritableFolder('D', "Output", path);
    EXPECT_EQ(path, dataHome + "/ZorvanePlayer/Output/");
    EXPECT_TRUE(IsFolderExist(path));
    unsetenv("XDG_DATA_HOME");
}

} // namespace
