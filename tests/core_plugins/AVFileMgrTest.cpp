// The plug-in manager: discovery, the choice of a plug-in for a folder or a
// file, routing to the named plug-in and the answers for missing exports.

#include "AVFileMgr.h"
#include "AVFile.h"
#include "FakeRecording.h"
#include "ProgramFolder.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace coretest;
using namespace fakeformat;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string kForce0 = "[CONFIG]\nCHECK_FOLDER=0\n";
const std::string kForce3 = "[CONFIG]\nCHECK_FOLDER=3\n";

// Builds the bytes of a minimal fake recording, 1000 ms long, holding one three-byte key video
// frame at time 0. Flags such as kFlagLocked let one helper make both plain and locked files.
std::string Recording(uint32_t flags = 0)
{
    FakeRecording r;
    r.flags = flags;
    r.durationMs = 1000;
    r.frames.push_back({REC_FRAME_KEY_VIDEO, 0, {1, 2, 3}});
    return EncodeFakeRecording(r);
}

// Every name comes from the same fixed day and minute, so names in one folder differ only by
// channel, second and alarm mark. The same arguments always give the same name, which lets
// expectations rebuild it.
std::string FakeName(int channel = 0, int second = 0, bool alarm = false)
{
    return FakeFileName(channel, 2024, 3, 1, 10, 0, second, alarm);
}

// Gathers the three outputs of one folder check so a case can compare the result, the chosen
// plug-in and the terminal info together.
struct FolderAnswer
{
    int result;
    std::string plugin;
    _tagTerminalInfo terminal;
};

// The plug-in buffer starts zeroed and is turned into a std::string afterwards. The I/O name is
// requested but thrown away, since no case here looks at it.
FolderAnswer CheckFolder(CAVFileMgr& manager, const std::string& folder)
{
    FolderAnswer answer{};
    char plugin[MAX_PATH] = {};
    _tagIOName ioName{};
    answer.result = manager.CheckFolder(folder.c_str(), nullptr, 0, 0, plugin, &answer.terminal, &ioName);
    answer.plugin = plugin;
    return answer;
}

// The buffer is pre-filled with "untouched" so a case can tell whether the manager wrote a name.
// The case answering 1 expects that text unchanged.
std::pair<int, std::string> CheckFileName(CAVFileMgr& manager, const std::string& file)
{
    char plugin[MAX_PATH] = "untouched";
    const int result = manager.CheckFileName(file.c_str(), plugin);
    return {result, plugin};
}

} // namespace

TEST(PluginDiscovery, LoadsPluginFoldersInFileNameOrderAndIgnoresTheRest)
{
    ProgramFolder program;
    program.AddPlugin("avfile_z", "libmerrow_a.so");
    program.AddPlugin("avfile_a", "libmerrow_b.so");
    program.AddPlugin("avfile_m", "libmerrow_a_x.so");
    program.AddPlugin("other", "libmerrow_c.so");        // not a plug-in folder
    program.AddPlugin("avfile_b", "merrow_d.so");         // not a plug-in name
    program.AddPlugin("avfile_b", "libmerrow_e.so.1");    // not a plug-in name
    fs::create_directories(program.Path() / "plugin/avfile_b/libmerrow_f.so"); // a folder
    fs::copy_file(kFakePlugin, program.Path() / "plugin/avfile_x.so");         // a file, not a folder
    auto manager = LoadedManager(program);
    // The list is sorted by plug-in file name, not by folder. libmerrow_a.so from avfile_z comes
    // first, and libmerrow_a.so precedes libmerrow_a_x.so because '.' sorts before '_'.
    EXPECT_EQ(manager->GetPluginNames(), (std::vector<std::string>{"libmerrow_a.so", "libmerrow_a_x.so",
                                                                   "libmerrow_b.so"}));
    EXPECT_NE(manager->FindPlugin("libmerrow_a.so"), nullptr);
    // Lookup matches the exact file name: case counts and the extension is required.
    EXPECT_EQ(manager->FindPlugin("LIBMERROW_A.SO"), nullptr);
    EXPECT_EQ(manager->FindPlugin("libmerrow_a"), nullptr);
}

TEST(PluginDiscovery, NoPluginFolderLeavesTheManagerEmpty)
{
    ProgramFolder program;
    auto manager = LoadedManager(program);
    EXPECT_TRUE(manager->GetPluginNames().empty());
    // With no plug-ins loaded, both the folder check and the name check answer 1, the no-match
    // result.
    EXPECT_EQ(CheckFolder(*manager, program.Folder()).result, 1);
    EXPECT_EQ(CheckFileName(*manager, program.Folder() + FakeName()).first, 1);
}

TEST(PluginDiscovery, SkipsAndLogsPluginsThatFailToLoadOrInitialise)
{
    ProgramFolder program;
    program.AddPlugin("avfile_a", "libmerrow_a.so");
    WriteFile(program.Path() / "plugin/avfile_b/libmerrow_bad.so", "not a library");
    // INITIALIZE_RESULT=1 makes this fake's AVFILE_Initialize return 1. A nonzero answer drops the
    // plug-in, and the log line carries the path and that value.
    program.AddPlugin("avfile_c", "libmerrow_c.so", kFakePlugin, "[CONFIG]\nINITIALIZE_RESULT=1\n");
    auto manager = LoadedManager(program);
    EXPECT_EQ(manager->GetPluginNames(), std::vector<std::string>{"libmerrow_a.so"});
    const std::string log = CoreLogText();
    EXPECT_NE(log.find(program.Folder() + "plugin/avfile_b/libmerrow_bad.so cannot be loaded"), std::string::npos);
    EXPECT_NE(log.find(program.Folder() + "plugin/avfile_c/libmerrow_c.so AVFILE_Initialize:1"), std::string::npos);
}

TEST(PluginDiscovery, FirstFolderKeepsANameThatAppearsTwice)
{
    ProgramFolder program;
    program.AddPlugin("avfile_b", "libmerrow_d.so", kFakePlugin, kForce0);
    program.AddPlugin("avfile_a", "libmerrow_d.so", kFakePlugin, kForce3);
    auto manager = LoadedManager(program);
    EXPECT_EQ(manager->GetPluginNames(), std::vector<std::string>{"libmerrow_d.so"});
    // The answer 3 comes from the avfile_a copy. Folders are walked in name order, so the copy in
    // avfile_b, though added first, is the one logged as not used.
    EXPECT_EQ(CheckFolder(*manager, program.Folder()).result, 3);
    EXPECT_NE(CoreLogText().find(program.Folder() + "plugin/avfile_b/libmerrow_d.so not used"), std::string::npos);
}

TEST(PluginChoice, FolderCheckTakesTheFirstPluginInNameOrderThatAnswers0Or3)
{
    TempDir recordings;
    _tagTerminalInfo terminal{};
    std::strcpy(terminal.text[2], "B-12345");
    FakeRecording open;
    open.flags = kFlagTerminal;
    open.terminal = terminal;
    open.frames.push_back({REC_FRAME_KEY_VIDEO, 0, {1}});
    WriteFile(recordings.Path() / "open/2024-03-01" / FakeName(), EncodeFakeRecording(open));
    WriteFile(recordings.Path() / "locked" / FakeName(), Recording(kFlagLocked));
    fs::create_directories(recordings.Path() / "empty");

    struct Case
    {
        const char* folder;
        std::string laterAnswer; // config of the plug-in that sorts after the walking one
        int result;
        const char* plugin;
    } cases[] = {
        {"open/", kForce0, 0, "libmerrow_a.so"}, // both match: the first name wins, not the first folder
        {"locked/", kForce3, 3, "libmerrow_b.so"}, // a locked recording (2) is no match
        {"locked/", "[CONFIG]\nCHECK_FOLDER=2\n", 1, ""},
        {"empty/", "[CONFIG]\nCHECK_FOLDER=1\n", 1, ""},
    };
    // Each case builds a fresh program folder, since the second plug-in's config differs from case
    // to case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.laterAnswer);
        ProgramFolder program;
        // libmerrow_a.so keeps the fake's default behaviour and reads the folder itself. Because
        // choice follows plug-in name, it is asked first although its folder sorts last.
        program.AddPlugin("avfile_z", "libmerrow_a.so");
        program.AddPlugin("avfile_a", "libmerrow_b.so", kFakePlugin, c.laterAnswer);
        auto manager = LoadedManager(program);
        const FolderAnswer answer = CheckFolder(*manager, recordings.Folder() + c.folder);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.plugin, c.plugin);
        // The terminal text stored in the recording inside the folder's day sub-folder comes back
        // through the check when the default plug-in matches.
        if (c.result == 0) {
            EXPECT_STREQ(answer.terminal.text[2], "B-12345");
        }
    }
}

TEST(PluginChoice, AFileOfAKnownShapeThatNoPluginReadsIsToldOnceWithItsReason)
{
    // A lone damaged file, named as two plug-ins' recordings are: each
    // fails to open it; when no plug-in reads the folder it is told once,
    // when another does, what the others met there is not told.
    TempDir recordings;
    // The content is not a fake recording, so a plug-in that goes by the name still fails to open
    // the file.
    WriteFile(recordings.Path() / "damaged" / FakeName(), "no recording here");
    struct Case
    {
        std::string laterAnswer;
        int result;
        size_t told;
    } cases[] = {
        {"", 1, 1},
        {kForce0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laterAnswer);
        ProgramFolder program;
        program.AddPlugin("avfile_z", "libmerrow_a.so");
        program.AddPlugin("avfile_a", "libmerrow_b.so", kFakePlugin, c.laterAnswer);
        auto manager = LoadedManager(program);
        // Collects the problems reported during the check; Take hands them over.
        testsupport::ReportedProblems reported;
        EXPECT_EQ(CheckFolder(*manager, recordings.Folder() + "damaged/").result, c.result);
        const std::vector<ReadProblem> problems = reported.Take();
        // With an empty config, both plug-ins act as the default fake and fail on the file, yet
        // the problem is told once. With kForce0 the second plug-in matches, and nothing is told.
        ASSERT_EQ(problems.size(), c.told);
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.kind, ReadProblemKind::LeftOut);
            EXPECT_EQ(problem.path, recordings.Folder() + "damaged/" + FakeName());
            EXPECT_EQ(problem.reason.code, ReasonCode::NoRecording);
        }
    }
}

TEST(PluginChoice, TheRecorderDiskPluginIsNotAskedAboutAVolumeRoot)
{
    ProgramFolder program;
    // This plug-in is forced to answer 0 for any folder it is asked about.
    program.AddPlugin("avfile_lurbin", "libmerrow_Lurbin.so", kFakePlugin, kForce0);
    auto manager = LoadedManager(program);
    // The root yields 1 despite the forced 0, so the manager does not consult this plug-in there.
    // An ordinary folder gets its 0.
    EXPECT_EQ(CheckFolder(*manager, "/").result, 1);
    const FolderAnswer answer = CheckFolder(*manager, program.Folder());
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.plugin, "libmerrow_Lurbin.so");
}

TEST(PluginChoice, FileCheckTriesTheExtensionMapFirstThenEveryPluginsNameCheck)
{
    TempDir recordings;
    // fakeNamed and junkNamed carry fake-format names; only junkNamed holds bad bytes. clip.fkr
    // can be reached only through the map's .fkr key.
    const std::string fakeNamed = recordings.Folder() + FakeName();
    const std::string otherNamed = recordings.Folder() + "clip.fkr";
    const std::string junkNamed = recordings.Folder() + FakeName(1);
    WriteFile(fakeNamed, Recording());
    WriteFile(otherNamed, Recording());
    WriteFile(junkNamed, "junk");

    struct Case
    {
        const char* map;
        std::string file;
        int result;
        const char* plugin;
    } cases[] = {
        // The map's plug-ins that open the file come first, in their order;
        // names not loaded are skipped.
        {".fkr-libmerrow_gone.so,libmerrow_b.so;", otherNamed, 0, "libmerrow_b.so"},
        {".fkr-libmerrow_b.so,libmerrow_a.so;", fakeNamed, 0, "libmerrow_b.so"},
        {".fkr-libmerrow_gone.so;.fkr-libmerrow_b.so", otherNamed, 0, "libmerrow_b.so"}, // lists add up
        {" .x-a;-b;.y-;.fkr- libmerrow_b.so junk;", otherNamed, 0, "libmerrow_b.so"},  // broken pieces skipped
        // A file the map's plug-ins cannot open goes to the name checks.
        {".fkr-libmerrow_b.so;", junkNamed, 0, "libmerrow_a.so"},
        // Keys are taken as written and file extensions lower-cased: an
        // upper-case key never matches.
        {".FKR-libmerrow_b.so;", fakeNamed, 0, "libmerrow_a.so"},
        {".FKR-libmerrow_b.so;", otherNamed, 1, "untouched"},
    };
    // Each case writes its own map into a fresh program, so no map carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + c.file);
        ProgramFolder program;
        program.AddPlugin("avfile_a", "libmerrow_a.so");
        program.AddPlugin("avfile_b", "libmerrow_b.so");
        program.SetExtensionMap(c.map);
        auto manager = LoadedManager(program);
        // The expected pair holds both the result and the buffer text. The last case therefore
        // also shows that a failed check leaves "untouched" in place.
        EXPECT_EQ(CheckFileName(*manager, c.file), std::make_pair(c.result, std::string(c.plugin)));
    }
}

TEST(PluginChoice, DefaultExtensionMapNamesSharedObjects)
{
    TempDir recordings;
    ProgramFolder program; // no ini file
    program.AddPlugin("avfile_a", "libmerrow_a.so");
    program.AddPlugin("avfile_qor", "libmerrow_qor.so");
    program.AddPlugin("avfile_pemb", "libmerrow_pemb.so");
    program.AddPlugin("avfile_zek", "libmerrow_zek.so");
    auto manager = LoadedManager(program);
    // With no ini file the built-in map applies. The upper-case X.GREC is found through the .grec
    // key because file extensions are lower-cased before lookup.
    for (const char* name : {"x.grec", "x.h264", "X.GREC", "x.hdt"}) WriteFile(recordings.Path() / name, Recording());
    EXPECT_EQ(CheckFileName(*manager, recordings.Folder() + "x.grec").second, "libmerrow_qor.so");
    EXPECT_EQ(CheckFileName(*manager, recordings.Folder() + "x.hdt").second, "libmerrow_zek.so");
    EXPECT_EQ(CheckFileName(*manager, recordings.Folder() + "X.GREC").second, "libmerrow_qor.so");
    // .h264 lists libmerrow_nirk.so and libmerrow_mp4.so, which are not loaded, then libmerrow_pemb.so.
    EXPECT_EQ(CheckFileName(*manager, recordings.Folder() + "x.h264").second, "libmerrow_pemb.so");
}

TEST(PluginChoice, DefaultExtensionMapAsksTheDeviceTypedPluginFirstForH264)
{
    TempDir recordings;
    ProgramFolder program; // no ini file
    // Each of them opens the recording; the map's order decides.
    program.AddPlugin("avfile_mp4", "libmerrow_mp4.so");
    program.AddPlugin("avfile_nirk", "libmerrow_nirk.so");
    program.AddPlugin("avfile_pemb", "libmerrow_pemb.so");
    auto manager = LoadedManager(program);
    WriteFile(recordings.Path() / "x.h264", Recording());
    // All three plug-ins open the file, so only the map's order decides: libmerrow_nirk.so is
    // listed before the other two.
    EXPECT_EQ(CheckFileName(*manager, recordings.Folder() + "x.h264").second, "libmerrow_nirk.so");
}

namespace {

// Gathers what the search callbacks deliver; the user pointer passed to each search points at one
// of these.
struct Found
{
    std::vector<std::string> days;
    std::vector<std::vector<std::string>> groups;
    int events = 0;
};

// Casts the search's user pointer back to Found and keeps the day folder as given.
void __stdcall OnDay(const _tagRecDay* day, void* user)
{
    static_cast<Found*>(user)->days.push_back(day->folder);
}

// Keeps only the file names, so expectations do not depend on the temporary folder's path.
void __stdcall OnGroup(const _tagRecGroup* group, void* user)
{
    std::vector<std::string> paths;
    for (int i = 0; i < group->count; ++i) paths.push_back(fs::path(group->path[i]).filename().string());
    static_cast<Found*>(user)->groups.push_back(paths);
}

void __stdcall OnEvent(int, void* user)
{
    ++static_cast<Found*>(user)->events;
}

} // namespace

TEST(PluginRouting, SearchesGoToTheNamedPlugin)
{
    TempDir recordings;
    const std::string day = recordings.Folder() + "2024-03-01/";
    WriteFile(day + FakeName(0), Recording());
    WriteFile(day + FakeName(1, 2), Recording());
    WriteFile(day + FakeName(0, 30, true), Recording());
    // A folder whose name is not a day is not reported, so only the real day folder is listed.
    fs::create_directories(recordings.Path() / "notaday");
    ProgramFolder program;
    program.AddPlugin("avfile_a", "libmerrow_a.so");
    program.AddPlugin("avfile_bare", "libmerrow_bare.so", kBarePlugin);
    auto manager = LoadedManager(program);
    // The plain files of channels 0 and 1 fall into one group; the alarm file forms a group of its
    // own.
    const std::vector<std::vector<std::string>> groups = {{FakeName(0), FakeName(1, 2)}, {FakeName(0, 30, true)}};

    Found found;
    EXPECT_EQ(manager->SearchDay(recordings.Folder().c_str(), "libmerrow_a.so", &found, OnDay), 0);
    EXPECT_EQ(found.days, std::vector<std::string>{day});
    EXPECT_EQ(manager->SearchFile(day.c_str(), "libmerrow_a.so", &found, OnGroup), 0);
    EXPECT_EQ(found.groups, groups);
    // The plug-in has no alarm search: its file search answers.
    found.groups.clear();
    EXPECT_EQ(manager->SearchAlarmFile(0xFF, day.c_str(), "libmerrow_a.so", &found, OnGroup), 0);
    EXPECT_EQ(found.groups, groups);
    // The fake reports no events, so the call succeeds while the counter stays at 0.
    EXPECT_EQ(manager->SearchEvent(day.c_str(), "libmerrow_a.so", &found, OnEvent), 0);
    EXPECT_EQ(found.events, 0);

    Found none;
    // An unknown name and a plug-in lacking the search exports both give 1. Reusing `none` proves
    // no callback ran for any of them.
    for (const char* plugin : {"libmerrow_gone.so", "libmerrow_bare.so"}) {
        SCOPED_TRACE(plugin);
        EXPECT_EQ(manager->SearchDay(recordings.Folder().c_str(), plugin, &none, OnDay), 1);
        EXPECT_EQ(manager->SearchFile(day.c_str(), plugin, &none, OnGroup), 1);
        EXPECT_EQ(manager->SearchAlarmFile(1, day.c_str(), plugin, &none, OnGroup), 1);
        EXPECT_EQ(manager->SearchEvent(day.c_str(), plugin, &none, OnEvent), 1);
    }
    // A null plug-in name is not routed anywhere and also gives 1.
    EXPECT_EQ(manager->SearchDay(recordings.Folder().c_str(), nullptr, &none, OnDay), 1);
    EXPECT_TRUE(none.days.empty() && none.groups.empty());
}

TEST(PluginRouting, OpenGoesToTheNamedPluginOrToEachUntilOneOpensOrFindsItLocked)
{
    TempDir recordings;
    const std::string plain = recordings.Folder() + FakeName(0);
    const std::string locked = recordings.Folder() + FakeName(1);
    WriteFile(plain, Recording());
    WriteFile(locked, Recording(kFlagLocked));
    ProgramFolder program;
    program.AddPlugin("avfile_a", "libmerrow_a.so", kBarePlugin); // cannot open anything
    program.AddPlugin("avfile_b", "libmerrow_b.so");
    program.AddPlugin("avfile_c", "libmerrow_c.so");
    program.AddPlugin("avfile_d", "libmerrow_d.so", kBarePlugin); // would answer 1 after a locked file
    auto manager = LoadedManager(program);

    struct Case
    {
        const char* plugin;
        std::string file;
        int result;
        const char* openedBy; // null: no recording
    } cases[] = {
        {"libmerrow_c.so", plain, 0, "libmerrow_c.so"},
        {nullptr, plain, 0, "libmerrow_b.so"},
        {"libmerrow_c.so", locked, 2, nullptr},
        {nullptr, locked, 2, nullptr},
        {"libmerrow_a.so", plain, 1, nullptr},
        {"libmerrow_gone.so", plain, 77, nullptr}, // an unknown name leaves the result alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin != nullptr ? c.plugin : "(any)") + " " + c.file);
        // The result is seeded with 77 so a case can tell whether the manager wrote it at all.
        int result = 77;
        // Ownership of the returned file passes to the caller, which closes it before the
        // unique_ptr deletes it.
        std::unique_ptr<CAVFile> file(manager->OpenFile(c.plugin, c.file.c_str(), 0, nullptr, 0, 0, &result));
        EXPECT_EQ(result, c.result);
        // With no name given, the search tries each plug-in in turn: libmerrow_a.so cannot open
        // anything, so libmerrow_b.so wins. A locked file stops the search with 2 before
        // libmerrow_d.so is reached.
        ASSERT_EQ(file != nullptr, c.openedBy != nullptr);
        if (file) {
            EXPECT_STREQ(file->GetPluginName(), c.openedBy);
            EXPECT_EQ(file->Close(), 0);
        }
    }
    // This manager is given a plug-in folder that does not exist, so it has nothing to try and
    // leaves the seeded result alone.
    CAVFileMgr empty(program.Folder() + "nothing/", program.IniPath());
    int result = 77;
    EXPECT_EQ(empty.OpenFile(nullptr, plain.c_str(), 0, nullptr, 0, 0, &result), nullptr);
    EXPECT_EQ(result, 77);
}

namespace {

// Runs in another working folder for the life of the object.
class WorkingFolder
{
public:
    // The previous folder is saved before changing, so the destructor can restore it even when a
    // test fails in between.
    explicit WorkingFolder(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

} // namespace

TEST(PluginRouting, CopyUsesThePluginsCopyOrTheCoresOwn)
{
    ProgramFolder program;
    program.AddPlugin("avfile_a", "libmerrow_a.so");                  // has AVFILE_FECopyFile
    program.AddPlugin("avfile_m", "libmerrow_m.so", kFakeMinPlugin);  // has not
    auto manager = LoadedManager(program);

    struct Case
    {
        bool sourceExists;
        bool targetExists;
        int failIfExists;
        int result;
        const char* target; // its content afterwards; null: absent
    } cases[] = {
        {true, false, 0, 0, "new"},
        {true, true, 0x100, 0, "new"}, // only the low byte counts
        {true, true, 0x101, 1, "old"},
        {true, true, 1, 1, "old"},
        {false, false, 0, 1, nullptr},
    };
    // The same cases hold whether the plug-in's own AVFILE_FECopyFile runs or the core's fallback
    // copy does.
    for (const char* plugin : {"libmerrow_a.so", "libmerrow_m.so"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(plugin) + " " + std::to_string(c.failIfExists) + " " +
                         std::to_string(c.sourceExists) + std::to_string(c.targetExists));
            TempDir dir;
            const std::string source = dir.Folder() + "source.fkr", target = dir.Folder() + "target.fkr";
            if (c.sourceExists) WriteFile(source, "new");
            if (c.targetExists) WriteFile(target, "old");
            // failIfExists counts by its low byte only: 0x100 acts as 0 and overwrites, while
            // 0x101 acts as 1 and keeps "old".
            EXPECT_EQ(manager->CopyFile(plugin, source.c_str(), target.c_str(), c.failIfExists), c.result);
            EXPECT_EQ(fs::exists(target), c.target != nullptr);
            if (c.target != nullptr) {
                EXPECT_EQ(ReadFile(target), c.target);
            }
        }
    }

    TempDir dir;
    WriteFile(dir.Folder() + "source.fkr", "new");
    // A plug-in name that is not loaded refuses the copy, even though the source exists.
    EXPECT_EQ(manager->CopyFile("libmerrow_gone.so", (dir.Folder() + "source.fkr").c_str(),
                                (dir.Folder() + "target.fkr").c_str(), 0),
              1);
    // A recorder disk's virtual path never reaches a file copy, even where a
    // relative path of that text would name a file.
    WriteFile(dir.Path() / "Z:/2024-03-01/ch0", "disk");
    WorkingFolder inside(dir.Path());
    // Both directions are refused: the virtual path as source and as target. Neither "copy" nor
    // ch1 appears afterwards.
    EXPECT_EQ(manager->CopyFile("libmerrow_m.so", "Z://2024-03-01/ch0", "copy", 0), 1);
    EXPECT_EQ(manager->CopyFile("libmerrow_m.so", "source.fkr", "Z://2024-03-01/ch1", 0), 1);
    EXPECT_FALSE(fs::exists("copy"));
    EXPECT_FALSE(fs::exists("Z:/2024-03-01/ch1"));
}

TEST(PluginRouting, SeparationAnswers0WhereThePluginHasNone)
{
    ProgramFolder program;
    program.AddPlugin("avfile_a", "libmerrow_a.so");
    auto manager = LoadedManager(program);
    // Twelve arbitrary values. The plug-in has no separation export, so only the routing decides
    // between 0 and 1.
    const SeparationArgs values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(manager->SeparationFile("libmerrow_a.so", values), 0);
    EXPECT_EQ(manager->SeparationFile("libmerrow_gone.so", values), 1);
}

TEST(PluginBinding, MissingExportsAnswer1OrTakeTheFallbackAndMandatoryOnesAreLogged)
{
    TempDir recordings;
    ProgramFolder program;
    program.AddPlugin("avfile_bare", "libmerrow_bare.so", kBarePlugin);
    // Loading succeeds although AVFILE_Initialize is absent; the fallback answers 0.
    auto manager = LoadedManager(program); // initialised although it lacks AVFILE_Initialize
    CAVFileEntity* bare = manager->FindPlugin("libmerrow_bare.so");
    ASSERT_NE(bare, nullptr);

    const std::string log = CoreLogText();
    const std::string path = program.Folder() + "plugin/avfile_bare/libmerrow_bare.so";
    // These three exports are treated as mandatory, so each is logged as lacking.
    for (const char* name : {"AVFILE_Initialize", "AVFILE_FEOpenFile", "AVFILE_CheckWaterMark"}) {
        EXPECT_NE(log.find(path + " lacks " + name), std::string::npos) << name;
    }
    // These are optional: their absence is not logged, and fallbacks stand in for them.
    for (const char* name : {"AVFILE_CheckFileName", "AVFILE_FECopyFile", "AVFILE_SearchAlarmFile"}) {
        EXPECT_EQ(log.find(path + " lacks " + name), std::string::npos) << name;
    }

    const std::string folder = recordings.Folder();
    void* handle = nullptr;
    _tagFrameInfo frame{}, info{};
    _tagRecFileInfo fileInfo{};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    WAVEFORMATEX format{};
    int value = 0;
    // Fallbacks answer 0 for Initialize, UnInitialize, the name check and separation, and 1 for
    // every search, read and seek. The copy is done by the core, byte for byte.
    EXPECT_EQ(bare->Initialize(), 0);
    EXPECT_EQ(bare->UnInitialize(), 0);
    EXPECT_EQ(bare->CheckFileName("x.bare"), 0);
    EXPECT_EQ(bare->CheckFolder(folder.c_str(), nullptr, 0, 0, &terminal, &ioName), 1);
    EXPECT_EQ(bare->SearchDay(folder.c_str(), nullptr, OnDay), 1);
    EXPECT_EQ(bare->SearchFile(folder.c_str(), nullptr, OnGroup), 1);
    EXPECT_EQ(bare->SearchAlarmFile(1, folder.c_str(), nullptr, OnGroup), 1);
    EXPECT_EQ(bare->SearchEvent(folder.c_str(), nullptr, OnEvent), 1);
    EXPECT_EQ(bare->FEOpenFile("x.bare", 0, nullptr, 0, 0, &handle), 1);
    EXPECT_EQ(bare->FECloseFile(&value), 1);
    EXPECT_EQ(bare->FEGetWaveFormat(&value, &format, &value, &value, &value), 1);
    EXPECT_EQ(bare->FEGetFileInfo(&value, &fileInfo), 1);
    EXPECT_EQ(bare->FEGetIOName(&value, &ioName), 1);
    EXPECT_EQ(bare->FEGetTerminalInfo(&value, &terminal), 1);
    EXPECT_EQ(bare->FEGetVideoDecode(&value, &value), 1);
    EXPECT_EQ(bare->FESeekBegin(&value), 1);
    EXPECT_EQ(bare->FEReadFrame(&value, &frame, &info), 1);
    EXPECT_EQ(bare->FESeekIFrame(&value, 0), 1);
    EXPECT_EQ(bare->FEBackwardIFrame(&value, &frame, &info), 1);
    EXPECT_EQ(bare->FEForwardIFrame(&value, &frame, &info), 1);
    EXPECT_EQ(bare->CheckWaterMark(reinterpret_cast<const uint8_t*>("abcdefgh"), 8), 1);
    EXPECT_EQ(bare->FESeparationFile({}), 0);
    WriteFile(folder + "a.bare", "bytes");
    EXPECT_EQ(bare->FECopyFile((folder + "a.bare").c_str(), (folder + "b.bare").c_str(), 0), 0);
    EXPECT_EQ(ReadFile(folder + "b.bare"), "bytes");

    // Because the bare plug-in's fallback name check answers 0 for any name, the manager chooses
    // it even for an unknown extension.
    EXPECT_EQ(CheckFileName(*manager, folder + "a.bare"), std::make_pair(0, std::string("libmerrow_bare.so")));
}

TEST(PluginManager, TheInstanceLoadsFromTheCoresFolderAndIsMadeAnewAfterRelease)
{
    // The core's classes are linked into this test program: its folder
    // (build/tests/) is the core's, and the test plug-in lies in plugin/avfile_fake/.
    CAVFileMgr* manager = CAVFileMgr::GetInstance();
    // GetInstance returns the same object on each call until it is released.
    EXPECT_EQ(CAVFileMgr::GetInstance(), manager);
    // The instance starts empty; plug-ins are found only once LoadPlugins is called.
    EXPECT_TRUE(manager->GetPluginNames().empty());
    manager->LoadPlugins();
    EXPECT_NE(manager->FindPlugin("libmerrow_fake.so"), nullptr);
    CAVFileMgr::Release();
    // After Release, the next GetInstance builds a fresh, empty manager.
    EXPECT_TRUE(CAVFileMgr::GetInstance()->GetPluginNames().empty());
    // Released again, so no instance is left for later tests.
    CAVFileMgr::Release();
}
