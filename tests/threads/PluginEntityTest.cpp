/*
 * Tests how CPluginEntity loads a shared library. TestEntity records each call of the DoLoadDll
 * and DoFreeDll hooks and binds PluginValue, and PluginFolder copies the plug-in, with or without
 * its dependency, into a fresh temporary folder. The expected call lists show that LoadDll runs
 * the free hook before every load, even on a fresh entity, and calls the load hook only once the
 * library is open. Failures come back as errno codes (ENOEXEC, ENOENT, ENAMETOOLONG). A nonzero
 * result from the load hook is passed back without unloading.
 */
#include "PluginEntity.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binds the test library's one export and records the hooks' calls.
class TestEntity : public CPluginEntity
{
public:
    // Freeing here means TestEntity's DoFreeDll is the override that runs, because a virtual call
    // made from a base destructor no longer reaches a derived override.
    ~TestEntity() override { FreeDll(); }

    int (*pluginValue)() = nullptr;
    int loadResult = 0;
    std::vector<std::string> calls;

protected:
    int DoLoadDll() override
    {
        calls.push_back(std::string("load ") + GetDllFileName() + (IsLoaded() ? " loaded" : " not loaded"));
        // The export is cast to its known signature; the tests check it for null before calling
        // it.
        pluginValue = reinterpret_cast<int (*)()>(GetExport("PluginValue"));
        // A nonzero loadResult makes the hook refuse; LoadDll hands that value back, and the
        // library stays loaded.
        return loadResult;
    }
    int DoFreeDll() override
    {
        calls.push_back("free");
        // The pointer would point into an unloaded image after the free, so it is cleared together
        // with the library.
        pluginValue = nullptr;
        return 0;
    }
};

// The plug-in-like library and its dependency, side by side in a fresh folder.
class PluginFolder
{
public:
    explicit PluginFolder(bool withDependency)
    {
        // The plug-in resolves its dependency only from its own folder, so leaving out the second
        // copy is how the missing-dependency case is built.
        fs::copy_file(LOADER_PLUGIN, m_dir.Path() / "libloaderplugin.so");
        if (withDependency) fs::copy_file(LOADER_DEP, m_dir.Path() / "libloaderdep.so");
    }
    // This exact string is later compared with GetDllPath, so it must match what LoadDll was
    // given, byte for byte.
    std::string Plugin() const { return m_dir.Folder() + "libloaderplugin.so"; }

private:
    testsupport::TempDir m_dir;
};

TEST(PluginEntity, LoadsALibraryWithItsDependencyFromItsOwnFolder)
{
    PluginFolder folder(true);
    TestEntity entity;
    ASSERT_EQ(entity.LoadDll(folder.Plugin().c_str()), 0);
    EXPECT_TRUE(entity.IsLoaded());
    ASSERT_NE(entity.pluginValue, nullptr);
    // 42 is the dependency's 41 plus the plug-in's 1, so this value proves the dependency was
    // found and called.
    EXPECT_EQ(entity.pluginValue(), 42);
    EXPECT_STREQ(entity.GetDllFileName(), "libloaderplugin.so");
    // "free" comes first even though nothing was loaded before, and "loaded" shows IsLoaded is
    // already true inside the load hook.
    EXPECT_EQ(entity.calls, (std::vector<std::string>{"free", "load libloaderplugin.so loaded"}));

    entity.FreeDll();
    EXPECT_FALSE(entity.IsLoaded());
    EXPECT_EQ(entity.pluginValue, nullptr);
    EXPECT_EQ(entity.GetDllPath(), folder.Plugin()) << "the path stays after a free";
}

TEST(PluginEntity, ALibraryWithoutItsDependencyBesideItDoesNotLoad)
{
    PluginFolder folder(false);
    TestEntity entity;
    // A missing dependency gives ENOEXEC, not the ENOENT of a missing file.
    EXPECT_EQ(entity.LoadDll(folder.Plugin().c_str()), ENOEXEC);
    EXPECT_FALSE(entity.IsLoaded());
}

TEST(PluginEntity, LoadingAgainFreesTheFormerLibraryFirst)
{
    PluginFolder first(true), second(true);
    TestEntity entity;
    ASSERT_EQ(entity.LoadDll(first.Plugin().c_str()), 0);
    entity.calls.clear();
    ASSERT_EQ(entity.LoadDll(second.Plugin().c_str()), 0);
    // The second load frees the first library through the hook before it opens the new one.
    EXPECT_EQ(entity.calls, (std::vector<std::string>{"free", "load libloaderplugin.so loaded"}));
    EXPECT_EQ(entity.GetDllPath(), second.Plugin());
}

TEST(PluginEntity, ARefusingHookKeepsTheLibraryLoaded)
{
    PluginFolder folder(true);
    TestEntity entity;
    entity.loadResult = 7;
    EXPECT_EQ(entity.LoadDll(folder.Plugin().c_str()), 7);
    EXPECT_TRUE(entity.IsLoaded());
}

TEST(PluginEntity, FailedLoadsReportACodeAndLoadNothing)
{
    TestEntity entity;
    EXPECT_STREQ(entity.GetDllFileName(), "");
    EXPECT_EQ(entity.LoadDll("/nonexistent-zv/libmissing.so"), ENOENT);
    EXPECT_FALSE(entity.IsLoaded());
    EXPECT_STREQ(entity.GetDllPath(), "/nonexistent-zv/libmissing.so");
    // The missing-file path is kept, while the refused long path below leaves the stored path
    // empty.
    EXPECT_EQ(entity.calls, std::vector<std::string>{"free"}) << "the bind hook runs only after a load";

    // A cut path could name another library, so a long one is refused whole.
    const std::string longPath = "/tmp/" + std::string(300, 'a') + ".so";
    EXPECT_EQ(entity.LoadDll(longPath.c_str()), ENAMETOOLONG);
    EXPECT_FALSE(entity.IsLoaded());
    EXPECT_STREQ(entity.GetDllPath(), "");
}

// A backslash is an ordinary character of a Linux name.
TEST(PluginEntity, FileNameFollowsTheLastSlash)
{
    // Each load fails, yet the file name is still taken from the given path: a backslash stays in
    // the name, and a trailing slash leaves it empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/a\\b/x.so", "x.so"}, {"/a/b\\x.so", "b\\x.so"}, {"x.so", "x.so"}, {"/a/b/", ""}};
    for (const auto& [path, name] : cases) {
        TestEntity entity;
        entity.LoadDll(path);
        EXPECT_STREQ(entity.GetDllFileName(), name) << path;
    }
}

} // namespace
