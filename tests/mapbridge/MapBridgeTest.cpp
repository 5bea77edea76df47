// The map browser bridge against the recording host double: what passes
// through, what it answers without a host, and how it finds and trusts the
// host's install entry.

#include "HostLocation.h"
#include "LibQorPluginCef.h"
#include "TestSupport.h"
#include "VantrelDouble.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// These callbacks do nothing, and only their addresses matter because they appear in the recorded
// lines.
void __stdcall ClickMenu(int, int, int, void*) {}
void __stdcall MapMarker(int, const char*, const char*, const char*, void*) {}
void __stdcall MapMarkerW(int, const wchar_t*, const wchar_t*, const wchar_t*, void*) {}
void __stdcall MapBounds(double, double, double, double, void*) {}
void __stdcall Versions(int, void*) {}
void __stdcall ClickMap(int, int, int, long, int, void*) {}
void __stdcall Zoom(int, void*) {}

// One forwarder: how to call it, the line the host records, what it answers
// without the host.
struct Forwarder
{
    const char* function;
    std::function<int()> call;
    std::string recorded;
    // This is the value returned when no host function is bound: 0 for CreateBrowser and
    // IsLoadMapFinished, 1 for all the others.
    int missing;
};

// Their addresses are printed in the expected lines and stay fixed for the whole run.
int g_user = 0;
long g_id = 0;
const RECT kRect{1, 2, 300, 200};
const HWND kParent = reinterpret_cast<HWND>(0x77);

// Each expected line is the host function's name followed by its arguments as the double prints
// them. Strings are quoted with their inner quotes kept as they are, the rect is
// left,top,right,bottom, and pointers go through VantrelPointerText.
std::vector<Forwarder> Forwarders()
{
    void* user = &g_user;
    const std::string u = VantrelPointerText(user);
    return {
        {"CEF_CreateBrowser",
         [] { return LIBQORPLUGINCEF_CreateBrowser(L"file:///map/ü.html", 7, kRect, kParent, &g_id); },
         "CEF_CreateBrowser \"file:///map/ü.html\" 7 1,2,300,200 " + VantrelPointerText(kParent) + " " +
             VantrelPointerText(&g_id),
         0},
        {"CEF_IsLoadMapFinished", [] { return LIBQORPLUGINCEF_IsLoadMapFinished(5); },
         "CEF_IsLoadMapFinished 5", 0},
        {"CEF_SetClickMenuCB", [user] { return LIBQORPLUGINCEF_SetClickMenuCB(5, user, &ClickMenu); },
         "CEF_SetClickMenuCB 5 " + u + " " + VantrelPointerText(&ClickMenu), 1},
        {"CEF_SetMapMarkerCB", [user] { return LIBQORPLUGINCEF_SetMapMarkerCB(5, user, &MapMarker); },
         "CEF_SetMapMarkerCB 5 " + u + " " + VantrelPointerText(&MapMarker), 1},
        {"CEF_SetMapMarkerCBW", [user] { return LIBQORPLUGINCEF_SetMapMarkerCBW(5, user, &MapMarkerW); },
         "CEF_SetMapMarkerCBW 5 " + u + " " + VantrelPointerText(&MapMarkerW), 1},
        {"CEF_SetMapBoundsCB", [user] { return LIBQORPLUGINCEF_SetMapBoundsCB(5, user, &MapBounds); },
         "CEF_SetMapBoundsCB 5 " + u + " " + VantrelPointerText(&MapBounds), 1},
        {"CEF_SetVersionsCB", [user] { return LIBQORPLUGINCEF_SetVersionsCB(5, user, &Versions); },
         "CEF_SetVersionsCB 5 " + u + " " + VantrelPointerText(&Versions), 1},
        {"CEF_SetClickMapCB", [user] { return LIBQORPLUGINCEF_SetClickMapCB(5, user, &ClickMap); },
         "CEF_SetClickMapCB 5 " + u + " " + VantrelPointerText(&ClickMap), 1},
        {"CEF_SetZoomCB", [user] { return LIBQORPLUGINCEF_SetZoomCB(5, user, &Zoom); },
         "CEF_SetZoomCB 5 " + u + " " + VantrelPointerText(&Zoom), 1},
        {"CEF_MoveWnd", [] { return LIBQORPLUGINCEF_MoveWnd(5); }, "CEF_MoveWnd 5", 1},
        {"CEF_DestroyBrowser", [] { return LIBQORPLUGINCEF_DestroyBrowser(5); }, "CEF_DestroyBrowser 5", 1},
        {"CEF_IsLoadComplete", [] { return LIBQORPLUGINCEF_IsLoadComplete(5); }, "CEF_IsLoadComplete 5", 1},
        {"CEF_FlashMap", [] { return LIBQORPLUGINCEF_FlashMap(5); }, "CEF_FlashMap 5", 1},
        {"CEF_CallJScriptEx", [] { return LIBQORPLUGINCEF_CallJScriptEx(5, L"show('\"x\"')"); },
         "CEF_CallJScriptEx 5 \"show('\"x\"')\"", 1},
    };
}

// IsLoadSuc 0 means no host is loaded, and then every forwarder must return its missing value.
void ExpectEveryForwarderMissing()
{
    EXPECT_EQ(LIBQORPLUGINCEF_IsLoadSuc(), 0);
    for (const Forwarder& f : Forwarders())
        EXPECT_EQ(f.call(), f.missing) << f.function;
}

// The double as the bridge loads it, reached by name for its record.
class HostDouble
{
public:
    // dlopen returns the same handle for a path that is already loaded, so the record read here is
    // the one the bridge's calls fill. Clear drops whatever earlier tests left in it.
    explicit HostDouble(const std::string& folder) : m_path(folder + kBrowserHostFile)
    {
        m_module = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr) throw std::runtime_error("no host double at " + m_path);
        Clear();
    }
    ~HostDouble() { dlclose(m_module); }
    HostDouble(const HostDouble&) = delete;
    HostDouble& operator=(const HostDouble&) = delete;

    std::vector<std::string> Calls() const { return Bound<PFN_VantrelCalls>(kVantrelCalls)(); }
    void Clear() const { Bound<PFN_VantrelClear>(kVantrelClear)(); }
    void SetAnswer(const char* function, int answer) const
    {
        Bound<PFN_VantrelSetAnswer>(kVantrelSetAnswer)(function, answer);
    }

private:
    // dlsym looks the name up in this handle, and the result is cast to the given function pointer
    // type.
    template <typename Fn> Fn Bound(const char* name) const
    {
        return reinterpret_cast<Fn>(dlsym(m_module, name));
    }

    std::string m_path;
    void* m_module;
};

class MapBridge : public ::testing::Test
{
protected:
    // Points the bridge's machine registry at a file inside this test's own folder, so Install
    // controls what it finds.
    void SetUp() override { setenv(kMachineRegistryVariable, Registry().c_str(), 1); }
    void TearDown() override
    {
        // Unloads any host the test loaded, so the next test starts without one.
        LIBQORPLUGINCEF_UnInitialize();
        unsetenv(kMachineRegistryVariable);
    }

    std::string Registry() const { return (m_home.Path() / "registry.ini").string(); }

    // The uninstall entry naming the folder.
    void Install(const std::string& folder) const
    {
        // Writes a section named by kBrowserHostKey with the line kBrowserHostValue=folder; the
        // bad-entry cases show the folder must be absolute.
        WriteFile(Registry(), "; machine registry\n[" + std::string(kBrowserHostKey) + "]\n" +
                                  std::string(kBrowserHostValue) + "=" + folder + "\n");
    }

    TempDir m_home;
};

const std::string kWhole = VANTREL_WHOLE_FOLDER;
const std::string kPartial = VANTREL_PARTIAL_FOLDER;

TEST_F(MapBridge, WithoutAHostEveryForwarderAnswersMissing)
{
    ExpectEveryForwarderMissing();
    Install(kWhole);
    HostDouble host(kWhole);
    ASSERT_EQ(LIBQORPLUGINCEF_Initialize(), 0);
    EXPECT_EQ(LIBQORPLUGINCEF_IsLoadSuc(), 1);
    // UnInitialize unloads the host, so afterwards the forwarders answer missing and never reach
    // it.
    EXPECT_EQ(LIBQORPLUGINCEF_UnInitialize(), 0);
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"CEF_Initialize", "CEF_UnInitialize"}));
    host.Clear();
    ExpectEveryForwarderMissing();
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(MapBridge, EveryForwarderPassesItsArgumentsAndTheHostsAnswer)
{
    Install(kWhole);
    HostDouble host(kWhole);
    // Initialize returns the host's own answer, 5.
    host.SetAnswer("CEF_Initialize", 5);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), 5);
    for (const Forwarder& f : Forwarders()) {
        for (const int answer : {0, 3}) {
            host.Clear();
            host.SetAnswer(f.function, answer);
            const int result = f.call();
            // The two browser questions answer 1 for the host's success.
            const bool yesNo = f.missing == 0;
            // For the two yes/no forwarders, host answer 0 becomes 1 and 3 becomes 0; the others
            // pass 0 and 3 on unchanged.
            EXPECT_EQ(result, yesNo ? (answer == 0 ? 1 : 0) : answer) << f.function << " " << answer;
            // Each forwarder reaches the host exactly once, with its arguments printed as in the
            // recorded line.
            EXPECT_EQ(host.Calls(), std::vector<std::string>{f.recorded}) << f.function;
        }
    }
}

TEST_F(MapBridge, ABrowserIdIsWrittenOnlyWhenTheHostMadeTheBrowser)
{
    Install(kWhole);
    HostDouble host(kWhole);
    ASSERT_EQ(LIBQORPLUGINCEF_Initialize(), 0);
    long id = -1;
    // Host answer 2 gives result 0 and leaves id at -1. Answer 0 gives result 1 and writes the 41
    // that the double hands back.
    host.SetAnswer("CEF_CreateBrowser", 2);
    EXPECT_EQ(LIBQORPLUGINCEF_CreateBrowser(L"about:blank", 0, kRect, kParent, &id), 0);
    EXPECT_EQ(id, -1);
    host.SetAnswer("CEF_CreateBrowser", 0);
    EXPECT_EQ(LIBQORPLUGINCEF_CreateBrowser(L"about:blank", 0, kRect, kParent, &id), 1);
    EXPECT_EQ(id, 41);
}

TEST_F(MapBridge, AHostLackingFunctionsAnswersMissingForThoseOnly)
{
    Install(kPartial);
    HostDouble host(kPartial);
    // The partial double has no CEF_Initialize, so Initialize returns -1, yet the host stays
    // loaded. Only its two missing functions answer the missing value, without any call.
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), -1); // no CEF_Initialize
    EXPECT_EQ(LIBQORPLUGINCEF_IsLoadSuc(), 1);
    for (const Forwarder& f : Forwarders()) {
        host.Clear();
        const bool lacking =
            std::string(f.function) == "CEF_FlashMap" || std::string(f.function) == "CEF_IsLoadMapFinished";
        const int result = f.call();
        if (lacking) {
            EXPECT_EQ(result, f.missing) << f.function;
            EXPECT_TRUE(host.Calls().empty()) << f.function;
        } else {
            EXPECT_EQ(host.Calls(), std::vector<std::string>{f.recorded}) << f.function;
        }
    }
}

TEST_F(MapBridge, ASecondInitializeLoadsNothingMore)
{
    Install(kWhole);
    HostDouble host(kWhole);
    host.SetAnswer("CEF_Initialize", 9);
    // The second Initialize returns 9 again without a second host call, as the single recorded
    // line shows.
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), 9);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), 9);
    EXPECT_EQ(host.Calls(), std::vector<std::string>{"CEF_Initialize"});

    // After an end the host loads again.
    LIBQORPLUGINCEF_UnInitialize();
    // After UnInitialize the next Initialize reaches the host again.
    host.Clear();
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), 9);
    EXPECT_EQ(LIBQORPLUGINCEF_IsLoadSuc(), 1);
    EXPECT_EQ(host.Calls(), std::vector<std::string>{"CEF_Initialize"});
}

TEST_F(MapBridge, AnEntryThatNamesNoUsableHostLeavesTheBridgeWithout)
{
    TempDir other;
    const std::string key = "[" + std::string(kBrowserHostKey) + "]\n";
    const struct
    {
        const char* why;
        std::string registry; // empty: no registry file
        mode_t mode;
    } cases[] = {
        {"no registry file", "", 0644},
        {"no uninstall key", "[SOFTWARE\\Other]\nInstallLocation=" + kWhole + "\n", 0644},
        {"no value", key + "DisplayName=host\n", 0644},
        {"empty value", key + "InstallLocation=\n", 0644},
        {"relative folder", key + "InstallLocation=tests/vantrel/whole/\n", 0644},
        {"no host file there", key + "InstallLocation=" + other.Folder() + "\n", 0644},
        {"registry others may change", key + "InstallLocation=" + kWhole + "\n", 0666},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh registry file or none, and ends with UnInitialize so no
        // host carries over. The 0666 case matches the good entry except that others may write it,
        // and that alone makes the bridge refuse.
        fs::remove(Registry());
        if (!c.registry.empty()) {
            WriteFile(Registry(), c.registry);
            // chmod runs after writing, so the mode does not depend on the umask.
            chmod(Registry().c_str(), c.mode);
        }
        EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), -1) << c.why;
        ExpectEveryForwarderMissing();
        LIBQORPLUGINCEF_UnInitialize();
    }
}

TEST_F(MapBridge, AnInstallFolderIsReadWholeOrNotAtAll)
{
    TempDir root;
    // A folder of the given length (without its final '/') holding a copy of
    // the host double.
    const auto folderOf = [&root](size_t length) {
        std::string folder = root.Path().string();
        // Adds "/" plus 40 d's while more than 60 characters remain, then "/" plus 20 d's if more
        // than 41 remain, then a last part of e's that hits the length exactly. With 100 left: one
        // 41 part leaves 59, one 21 part leaves 38, and "/" plus 37 e's ends it.
        while (length - folder.size() > 60)
            folder += "/" + std::string(40, 'd');
        if (length - folder.size() > 41) folder += "/" + std::string(20, 'd');
        folder += "/" + std::string(length - folder.size() - 1, 'e');
        fs::create_directories(folder);
        fs::copy_file(kWhole + kBrowserHostFile, folder + "/" + kBrowserHostFile,
                      fs::copy_options::overwrite_existing);
        return folder;
    };
    const std::string fits = folderOf(200);
    ASSERT_EQ(fits.size(), 200u);
    Install(fits);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), 0);
    EXPECT_EQ(LIBQORPLUGINCEF_IsLoadSuc(), 1);
    LIBQORPLUGINCEF_UnInitialize();

    // With the '/' and the file name the path would need 260 characters.
    const std::string tooLong = folderOf(260 - 1 - std::string(kBrowserHostFile).size());
    Install(tooLong);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), -1);
    EXPECT_EQ(LIBQORPLUGINCEF_IsLoadSuc(), 0);
}

TEST_F(MapBridge, AHostOthersMayReplaceIsNotLoaded)
{
    TempDir folder;
    const std::string host = folder.Folder() + kBrowserHostFile;
    fs::copy_file(kWhole + kBrowserHostFile, host);
    Install(folder.Folder());
    // A host file everyone may write is refused, then a folder everyone may write is refused, and
    // only with both closed to others does the host load.
    chmod(host.c_str(), 0777);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), -1);
    chmod(host.c_str(), 0755);
    chmod(folder.Path().c_str(), 0777);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), -1);
    chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(LIBQORPLUGINCEF_Initialize(), 0);
}

} // namespace
