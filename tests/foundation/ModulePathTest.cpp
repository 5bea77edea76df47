/*
 * Tests the module path helpers from outside and inside the process. ProbeTree copies a probe
 * program and library into a fresh T/A/B/bin and T/A/B/lib, runs the program with the library's
 * path and parses its key=value lines. Keys prefixed exe. and lib. hold each module's answers. The
 * cases then place AppPath.INI files to redirect each module's application folder.
 * GetFullPathNameA is checked as path resolution from the text alone.
 */
#include "ModulePath.h"
#include "TestSupport.h"
#include "WinModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// T/A/B/bin/path_probe and T/A/B/lib/<library>, each with its own copy of the
// path helpers.
class ProbeTree
{
public:
    // Copies tie the answers to this tree rather than to where the binaries were built; m_library
    // keeps the full path handed to the child.
    explicit ProbeTree(const std::string& libraryName = "libpathprobe.so")
    {
        fs::create_directories(Bin());
        fs::create_directories(Lib());
        fs::copy_file(PROBE_PROGRAM, Bin() / "path_probe");
        fs::copy_file(PROBE_LIBRARY, Lib() / libraryName);
        m_library = (Lib() / libraryName).string();
    }

    fs::path Root() const { return m_dir.Path(); }
    fs::path Bin() const { return Root() / "A/B/bin"; }
    fs::path Lib() const { return Root() / "A/B/lib"; }
    std::string Folder(const fs::path& path) const { return path.string() + "/"; }

    std::map<std::string, std::string> Run() const
    {
        // Lines without '=' are skipped. The split is at the first '=', so values may hold more,
        // and a repeated key keeps its last value.
        const auto child = testsupport::RunChild({(Bin() / "path_probe").string(), m_library});
        EXPECT_EQ(child.exitCode, 0);
        std::map<std::string, std::string> values;
        std::istringstream lines(child.output);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }

private:
    TempDir m_dir;
    std::string m_library;
};

std::string AppPathIni(const std::string& srcType, const std::string& append)
{
    return "[APPPATH]\r\nSRC_TYPE=" + srcType + "\r\nAPPEND=" + append + "\r\n";
}

} // namespace

TEST(ModulePath, EachModuleNamesItselfAndItsIniFile)
{
    ProbeTree tree;
    auto v = tree.Run();
    // ModuleName keeps the file's extension and ModuleBase drops it; an ini path is the module's
    // folder, base name and .ini.
    EXPECT_EQ(v["exe.ExeName"], "path_probe");
    EXPECT_EQ(v["exe.ModuleName"], "path_probe");
    EXPECT_EQ(v["exe.ModuleIni"], tree.Folder(tree.Bin()) + "path_probe.ini");
    EXPECT_EQ(v["lib.ExeName"], "path_probe");
    EXPECT_EQ(v["lib.ModuleName"], "libpathprobe.so");
    EXPECT_EQ(v["lib.ModuleBase"], "libpathprobe");
    EXPECT_EQ(v["lib.ModuleBaseW"], "libpathprobe");
    EXPECT_EQ(v["lib.ModuleFolder"], tree.Folder(tree.Lib()));
    EXPECT_EQ(v["lib.ModuleIni"], tree.Folder(tree.Lib()) + "libpathprobe.ini");
    EXPECT_EQ(v["lib.ModuleIniW"], v["lib.ModuleIni"]);
    // Without "AppPath.INI" both use the program's folder.
    EXPECT_EQ(v["exe.AppPath"], tree.Folder(tree.Bin()));
    EXPECT_EQ(v["lib.AppPath"], tree.Folder(tree.Bin()));
    EXPECT_EQ(v["lib.AppIni"], tree.Folder(tree.Bin()) + "libpathprobe.ini");
    // AppParent is one folder above AppPath, here T/A/B/.
    EXPECT_EQ(v["lib.AppParent"], tree.Folder(tree.Root() / "A/B"));
}

TEST(ModulePath, BaseNameStopsAtTheLastDot)
{
    ProbeTree tree("lib.x.so");
    // Only the last dot ends the base, so lib.x.so gives lib.x.
    EXPECT_EQ(tree.Run()["lib.ModuleBase"], "lib.x");
}

TEST(ModulePath, AppPathRedirectionIsReadBesideEachModule)
{
    struct Case
    {
        const char* name;
        std::string ini;
        std::string expected; // relative to T/, for the library
    };
    const std::vector<Case> cases = {
        {"two parent steps", AppPathIni("1", "..\\..\\"), "A/"},
        {"forward slashes", AppPathIni("1", "../../"), "A/"},
        {"empty append means the library's folder", AppPathIni("1", ""), "A/B/lib/"},
        {"missing append means the library's folder", "[APPPATH]\nSRC_TYPE=1\n", "A/B/lib/"},
        {"source type 0 ignores append", AppPathIni("0", "../../"), "A/B/bin/"},
        {"append without separator still gives a folder", AppPathIni("1", "..\\Data"), "A/B/Data/"},
        {"quoted append", AppPathIni("1", "\"../x/./y/\""), "A/B/x/y/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeTree tree;
        WriteFile(tree.Lib() / "AppPath.INI", c.ini);
        auto v = tree.Run();
        const std::string expected = tree.Root().string() + "/" + c.expected;
        EXPECT_EQ(v["lib.AppPath"], expected);
        EXPECT_EQ(v["lib.AppPathW"], expected);
        EXPECT_EQ(v["lib.AppIni"], expected + "libpathprobe.ini");
        // The program has no redirection file beside it and keeps its own folder.
        EXPECT_EQ(v["exe.AppPath"], tree.Folder(tree.Bin()));
    }
}

TEST(ModulePath, ProgramRedirectionDoesNotMoveTheLibrary)
{
    ProbeTree tree;
    // ../../ from T/A/B/bin/ leads to T/A/, whose parent is T/. The library has no file of its own
    // and still answers T/A/B/bin/.
    WriteFile(tree.Bin() / "AppPath.INI", AppPathIni("1", "../../"));
    auto v = tree.Run();
    EXPECT_EQ(v["exe.AppPath"], tree.Folder(tree.Root() / "A"));
    EXPECT_EQ(v["exe.AppParent"], tree.Folder(tree.Root()));
    EXPECT_EQ(v["lib.AppPath"], tree.Folder(tree.Bin()));
}

TEST(ModulePath, InProcessAnswersAreStable)
{
    const std::string first = GetAppPath();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '/');
    EXPECT_EQ(GetAppPath(), GetAppPath()); // the same cache
    EXPECT_EQ(std::string(CommonUtil::GetAppPath()), first);
    char folder[MAX_PATH];
    GetModuleFolder(nullptr, folder);
    EXPECT_EQ(first, folder);
}

TEST(FullPathName, ResolvesStepsFromTheTextAlone)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // .. drops the previous step and stops at the root, while . and doubled slashes vanish and a
    // trailing slash stays. A backslash is an ordinary character, so a\b is one step.
    const Case cases[] = {
        {"/a/b/../c/", "/a/c/"},     {"/a/./b//c", "/a/b/c"}, {"/a\\b/../c\\", "/c\\"},
        {"/..", "/"},                {"/a/b/..", "/a"},       {"/", "/"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH];
        const DWORD n = GetFullPathNameA(c.input, MAX_PATH, out, nullptr);
        EXPECT_STREQ(out, c.expected) << c.input;
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    char out[MAX_PATH];
    char* name = nullptr;
    // A relative path is joined to the current directory, and name points at the last step inside
    // out.
    GetFullPathNameA("x/../y.txt", MAX_PATH, out, &name);
    EXPECT_EQ(std::string(out), fs::current_path().string() + "/y.txt");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "y.txt");

    char small[4] = "abc";
    // /abc/def needs 9 characters with its terminator, so a 4-character buffer gets an empty
    // string and that needed size back.
    EXPECT_EQ(GetFullPathNameA("/abc/def", sizeof small, small, nullptr), 9u);
    EXPECT_STREQ(small, "");
}
