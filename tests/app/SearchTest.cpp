// The folder search through the real core and plug-ins, over the demo
// recordings: what it finds, what it reports for folders it cannot search,
// and that a search started later makes the earlier one stale.

#include "FolderSearch.h"
#include "LegacyPlayer.h"
#include "PlayTestSupport.h"
#include "RecordingLists.h"
#include "WindowMessages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

using apptest::Demo;
using apptest::ManyGroups;
using Outcome = SearchFindings::Outcome;

// Runs the folder search two ways. The static CFolderSearch::Run works on the calling thread and
// returns exact findings. A CFolderSearch instance bound to a RecordingWnd posts WM_SEARCH_DONE
// messages, each carrying the search id in wParam and a shared SearchFindings payload. The
// fixture's helpers unwrap those payloads and wait for a complete one. Tests that start a worker
// must pump messages with ProcessUntil or ProcessPosted before reading the window's messages,
// since nothing arrives until the posts are handled.
class FolderSearch : public apptest::ProgramTest
{
protected:
    static const SearchFindings* FindingsOf(const apptest::RecordingWnd::Seen& seen)
    {
        // The cast yields null both when the message had no payload and when it carried some other
        // payload type, so callers see null rather than a wrong object.
        const auto* carried = dynamic_cast<const mfcx::PayloadOf<std::shared_ptr<SearchFindings>>*>(seen.payload.get());
        return carried != nullptr ? carried->value.get() : nullptr;
    }

    // The window has heard a search's whole findings.
    static bool WholeHeard(const apptest::RecordingWnd& window)
    {
        const auto done = window.Of(WM_SEARCH_DONE);
        // A partial result is posted before the whole with complete false, so waiting for any
        // WM_SEARCH_DONE alone would stop too early.
        return std::any_of(done.begin(), done.end(), [](const auto& seen) {
            const SearchFindings* findings = FindingsOf(seen);
            return findings != nullptr && findings->complete;
        });
    }

    SearchFindings Search(const std::string& path, bool folderMode = true, const std::string& file = {})
    {
        SearchFindings findings;
        findings.request = {path, folderMode, file};
        // The cancel check always answers false, so Run goes to the end and the returned findings
        // are final; the defaults search the path in folder mode with no single file named.
        CFolderSearch::Run(findings, [] { return false; });
        return findings;
    }
};

TEST_F(FolderSearch, TheDemoFolderListsItsDaysAndGroups)
{
    const SearchFindings findings = Search(Demo().Path());
    ASSERT_EQ(findings.outcome, Outcome::Found);
    // plugin is a character buffer, hence compared as a C string through data().
    EXPECT_STREQ(findings.plugin.data(), "libmerrow_dax.so");
    ASSERT_EQ(findings.days.size(), 2u);
    // DateKey packs year, month and day as year << 16 plus month << 8 plus day: 2024-03-01 gives
    // 132644864 + 768 + 1 = 132645633.
    EXPECT_EQ(DateKey(findings.days[0]), (2024 << 16) + (3 << 8) + 1);
    EXPECT_EQ(DateKey(findings.days[1]), (2024 << 16) + (3 << 8) + 2);
    // The expected folder is the searched path with the day's name and a slash appended, which
    // assumes Demo().Path() ends with a slash.
    EXPECT_EQ(std::string(findings.days[0].folder), Demo().Path() + "2024-03-01/");

    // The demo recorder keeps its groups in day folders only, so the groups
    // are those of the first day's folder, in start order, four channels
    // each.
    std::vector<daxfixture::DemoRecording> firstDay;
    for (const daxfixture::DemoRecording& recording : Demo().recordings) {
        if (recording.day == 1) firstDay.push_back(recording);
    }
    // ASSERT rather than EXPECT, because the loop below indexes firstDay by the group index and
    // must not run past its end.
    ASSERT_EQ(findings.groups.size(), firstDay.size());
    for (size_t i = 0; i < findings.groups.size(); ++i) {
        const _tagRecGroupItem& group = findings.groups[i];
        EXPECT_EQ(group.count, 4);
        // path[0] is the group's first channel, which must be the recording's own file.
        EXPECT_EQ(std::string(group.path[0]), firstDay[i].path.string());
        EXPECT_EQ(group.start.wDay, 1);
        EXPECT_EQ(group.start.wHour, firstDay[i].hour);
        EXPECT_EQ(group.alarm != 0, firstDay[i].alarm);
        EXPECT_EQ(group.durationMs, 3960) << "from the first picture to the last";
    }
    EXPECT_EQ(findings.derivedDays.size(), 1u);
}

TEST_F(FolderSearch, ADayFolderAndASingleFile)
{
    // Folder mode off and no trailing slash: the day's two groups are still found.
    const SearchFindings day = Search(Demo().Path() + "2024-03-02", false);
    ASSERT_EQ(day.outcome, Outcome::Found);
    EXPECT_TRUE(day.days.empty()) << "a day folder's search looks for no days";
    ASSERT_EQ(day.groups.size(), 2u);
    EXPECT_EQ(day.groups[0].start.wDay, 2);

    const std::string file = Demo().recordings[1].path.string();
    // A single file is searched through its folder with the file named, and must give the same
    // plug-in as the whole folder.
    const SearchFindings single = Search(FolderOfPath(file), true, file);
    EXPECT_EQ(single.outcome, Outcome::Found);
    EXPECT_STREQ(single.plugin.data(), "libmerrow_dax.so");
    EXPECT_EQ(single.groups.size(), 2u);
}

TEST_F(FolderSearch, FoldersItCannotSearch)
{
    testsupport::TempDir empty;
    testsupport::WriteFile(empty.Path() / "notes.txt", "nothing to play");
    const std::string locked = empty.Folder() + "locked/";
    std::filesystem::create_directory(locked);
    // Mode 0 makes the subfolder unlistable for a non-root user.
    chmod(locked.c_str(), 0);
    struct Case
    {
        const char* what;
        std::string path;
        Outcome outcome;
    };
    // Every case must yield no groups whatever its outcome; the 300-character component exceeds
    // the length the core accepts.
    const Case cases[] = {
        {"a folder without recordings", empty.Folder(), Outcome::NoRecordings},
        {"a vanished folder", empty.Folder() + "gone/", Outcome::Unreadable},
        {"a file, not a folder", empty.Folder() + "notes.txt", Outcome::Unreadable},
        {"a path too long for the core", "/" + std::string(300, 'a') + "/", Outcome::PathTooLong},
    };
    for (const Case& c : cases) {
        const SearchFindings findings = Search(c.path);
        EXPECT_EQ(findings.outcome, c.outcome) << c.what;
        EXPECT_TRUE(findings.groups.empty()) << c.what;
    }
    // root can list a folder despite mode 0, so the locked case is only checked for other users.
    if (geteuid() != 0) {
        EXPECT_EQ(Search(locked).outcome, Outcome::Unreadable) << "a folder that cannot be listed";
    }
    // Restoring the owner's rights lets the locked folder be removed along with the temp folder.
    chmod(locked.c_str(), 0700);
}

TEST_F(FolderSearch, OnlyTheLastSearchStartedIsHeard)
{
    apptest::RecordingWnd window;
    CFolderSearch search(window.GetSafeHwnd(), WM_SEARCH_DONE);
    const uint64_t first = search.Start({Demo().Path(), true, {}});
    // Starting again before the first search ends makes the new id current; no message may carry
    // the first id afterwards.
    const uint64_t second = search.Start({Demo().Path() + "2024-03-02/", false, {}});
    EXPECT_NE(first, second);
    EXPECT_EQ(search.CurrentId(), second);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return WholeHeard(window); }, 10000));
    // Draining what is still queued after the whole arrived catches any late post from the
    // superseded search.
    ASSERT_TRUE(testsupport::ProcessPosted());
    const auto done = window.Of(WM_SEARCH_DONE);
    for (const auto& seen : done) EXPECT_EQ(seen.wParam, second);

    // After a stop nothing is heard of the search any more.
    search.Start({Demo().Path(), true, {}});
    // Stop straight after Start clears the current id to 0, and the unchanged message count shows
    // the stopped search posted nothing.
    search.Stop();
    EXPECT_EQ(search.CurrentId(), 0u);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(window.Of(WM_SEARCH_DONE).size(), done.size());
}

TEST_F(FolderSearch, TheGroupsSoFarArriveBeforeTheWholeAndAreItsFirst)
{
    // On the calling thread: handed over once, while the search goes on.
    std::vector<SearchFindings> sofar;
    SearchFindings whole;
    whole.request = {ManyGroups().Path(), true, {}};
    // The third argument receives the partial findings; here it must be called exactly once,
    // before Run returns.
    CFolderSearch::Run(whole, [] { return false; }, [&](SearchFindings found) { sofar.push_back(std::move(found)); });
    ASSERT_EQ(sofar.size(), 1u);
    EXPECT_FALSE(sofar[0].complete);
    EXPECT_TRUE(whole.complete);
    // As many as fill the first pages, or fewer when they were slow to come.
    ASSERT_FALSE(sofar[0].groups.empty());
    ASSERT_LE(sofar[0].groups.size(), CFolderSearch::kSoFarGroups);
    ASSERT_LT(sofar[0].groups.size(), whole.groups.size());
    for (size_t i = 0; i < sofar[0].groups.size(); ++i)
        EXPECT_EQ(std::memcmp(&sofar[0].groups[i], &whole.groups[i], sizeof(_tagRecGroupItem)), 0) << i;
    EXPECT_EQ(sofar[0].days.size(), whole.days.size()) << "the days are searched before the groups";

    // Through the worker: both posted with the search's id, the part first.
    apptest::RecordingWnd window;
    CFolderSearch search(window.GetSafeHwnd(), WM_SEARCH_DONE);
    const uint64_t id = search.Start({ManyGroups().Path(), true, {}});
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return WholeHeard(window); }, 20000));
    const auto done = window.Of(WM_SEARCH_DONE);
    // Exactly two posts for this search: the partial, then the whole, both under its id.
    ASSERT_EQ(done.size(), 2u);
    for (const auto& seen : done) EXPECT_EQ(seen.wParam, id);
    EXPECT_FALSE(FindingsOf(done[0])->complete);
    EXPECT_LT(FindingsOf(done[0])->groups.size(), whole.groups.size());
    EXPECT_EQ(FindingsOf(done[1])->groups.size(), whole.groups.size());
}

TEST_F(FolderSearch, TheLegacyPlayerGetsTheFolderInItsOwnFolder)
{
    // Fails while the program folder has no legacy player.
    EXPECT_FALSE(StartLegacyPlayer(ProgramFolder(), "/media/card/")) << "no legacy player there";

    const std::string legacy = LegacyPlayerFolder(ProgramFolder());
    std::filesystem::create_directories(legacy);
    const std::string marker = legacy + "started";
    // The script writes its working directory to a temporary file and then renames it, so the
    // marker only appears once fully written.
    testsupport::WriteFile(legacy + "Dalvesk", "#!/bin/sh\npwd > started.tmp && mv started.tmp started\n");
    chmod((legacy + "Dalvesk").c_str(), 0700);
    ASSERT_TRUE(StartLegacyPlayer(ProgramFolder(), "/media/card/"));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return std::filesystem::exists(marker); }, 5000));
    // pwd's output ends with a newline, hence the appended "\n"; canonical resolves the folder
    // path so the two can be compared.
    EXPECT_EQ(testsupport::ReadFile(marker), std::filesystem::canonical(legacy).string() + "\n")
        << "started in its own folder";
    // Starting the player also leaves a TEMP_DIR.INI in its folder whose DIR= line names the
    // folder passed in.
    EXPECT_NE(testsupport::ReadFile(legacy + "TEMP_DIR.INI").find("DIR=/media/card/"), std::string::npos);
}

} // namespace
