/*
 * Tests folder listing, wildcard search and cleaning by size against real folders built under
 * TempDir. MakeFile sets sizes and modify times relative to kBase so the order is predictable.
 * SteppingClock gives a fake tick source that moves by a fixed step per read, letting tests reach
 * the listing's size budget and the cleaner's time limit without waiting. FindNamesA is compared
 * with FindFirstFileA and FindNextFileA, ListFolderFiles is checked for order and totals,
 * CleanFolderBySize runs through a table of cases, and the recursive searches run on a fixed tree
 * holding a folder link.
 */
#include "FolderListing.h"
#include "TestSupport.h"
#include "UnicodeText.h"
#include "WinFind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// The cleaning cases use files of this size, so a limit in megabytes counts whole files.
constexpr int kMiB = 1048576;
// Times are compared in 2-second steps below, which is why the base must fall on an even second.
constexpr time_t kBase = 1'600'000'000; // an even second

// A file of `size` bytes (sparse) whose last write was `age` seconds before
// the base time.
void MakeFile(const fs::path& path, int size, int age)
{
    // resize_file extends the empty file without writing data; utimensat takes access time first
    // and modify time second.
    WriteFile(path, "");
    fs::resize_file(path, static_cast<uintmax_t>(size));
    const timespec times[2] = {{kBase, 0}, {kBase - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> Names(const std::vector<FolderFileItem>& list)
{
    std::vector<std::string> names;
    for (const FolderFileItem& item : list) names.push_back(fs::path(item.path).filename().string());
    return names;
}

std::vector<std::string> FolderContents(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tick source that moves on by `step` ms each time it is read.
TickSource SteppingClock(DWORD step)
{
    // The counter lives in a shared_ptr, so every copy of the returned function advances the same
    // value; the first read gives 1000 + step.
    auto now = std::make_shared<DWORD>(1000);
    return [now, step] { return *now += step; };
}

// Names only: the same names, order and kinds as the full listing, for
// every pattern rule.
TEST(FolderListing, NamesAloneListAsTheFullListingDoes)
{
    TempDir dir;
    // Names mix case and sit beside a folder and a directory link to it, so the folder and link
    // flags are both exercised.
    for (const char* name : {"R2.264", "a.txt", "B.264", "noext", "r1.264"}) WriteFile(dir.Path() / name, "x");
    fs::create_directory(dir.Path() / "2024-03-01");
    fs::create_directory_symlink(dir.Path() / "2024-03-01", dir.Path() / "2024-03-02");
    // For each pattern FindNamesA must give, in the same order, the name, folder flag and
    // reparse-point flag the find API reports; "none*" must succeed with an empty list.
    for (const std::string pattern : {"*.*", "*.264", "r?.264", "2024-*", "none*"}) {
        std::vector<std::tuple<std::string, bool, bool>> full;
        WIN32_FIND_DATAA data{};
        if (const HANDLE find = FindFirstFileA((dir.Folder() + pattern).c_str(), &data); find != INVALID_HANDLE_VALUE) {
            do {
                full.emplace_back(data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                  (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
        std::vector<FoundName> names;
        ASSERT_TRUE(FindNamesA((dir.Folder() + pattern).c_str(), names)) << pattern;
        std::vector<std::tuple<std::string, bool, bool>> alone;
        for (const FoundName& found : names) alone.emplace_back(found.name, found.folder, found.link);
        EXPECT_EQ(alone, full) << pattern;
    }
    std::vector<FoundName> names;
    // A missing folder returns false with errno set to ENOENT.
    EXPECT_FALSE(FindNamesA((dir.Folder() + "missing/*.*").c_str(), names));
    EXPECT_EQ(errno, ENOENT);
}

// A wildcard's '?' is one character, not one byte, and letters match
// either case, whether the names are ASCII or not; the wide listing gives
// the same names widened.
TEST(FolderListing, WildcardsMatchCharactersOfAnyName)
{
    TempDir dir;
    for (const char* name :
         {"R2.264", "r10.264", "\xe5\xbd\x95.264", "\xe5\xbd\x95\xe5\x83\x8f.264", "noext"})
        WriteFile(dir.Path() / name, "x");
    struct Case
    {
        std::string pattern;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"?.264", {"\xe5\xbd\x95.264"}},
        {"??.264", {"R2.264", "\xe5\xbd\x95\xe5\x83\x8f.264"}},
        {"R*.264", {"r10.264", "R2.264"}},
        {"\xe5\xbd\x95*", {"\xe5\xbd\x95.264", "\xe5\xbd\x95\xe5\x83\x8f.264"}},
        {"*.*", {"noext", "r10.264", "R2.264", "\xe5\xbd\x95.264", "\xe5\xbd\x95\xe5\x83\x8f.264"}},
        {"noext.*", {"noext"}},
    };
    for (const Case& c : cases) {
        std::vector<FoundName> names;
        ASSERT_TRUE(FindNamesA((dir.Folder() + c.pattern).c_str(), names)) << c.pattern;
        std::vector<std::string> listed;
        for (const FoundName& found : names)
            listed.push_back(found.name);
        EXPECT_EQ(listed, c.names) << c.pattern;

        // The wide find API must list the same names, converted back to UTF-8, in the same order.
        WIN32_FIND_DATAW data{};
        std::vector<std::string> wide;
        if (const HANDLE find = FindFirstFileW(Utf8ToWide(dir.Folder() + c.pattern).c_str(), &data);
            find != INVALID_HANDLE_VALUE) {
            do {
                wide.push_back(WideToUtf8(data.cFileName));
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        EXPECT_EQ(wide, c.names) << c.pattern;
    }
}

TEST(FolderListing, ListsFilesOldestFirstWithEqualTimesInNameOrder)
{
    TempDir dir;
    // Ages are d 100 s, c 20, a and b 10, so the order is d, c, then a before b by name. The file
    // in sub is neither listed nor counted, giving a total of 10 + 20 + 30 + 40 = 100.
    MakeFile(dir.Path() / "c.log", 30, 20);
    MakeFile(dir.Path() / "b.log", 20, 10);
    MakeFile(dir.Path() / "a.log", 10, 10);
    MakeFile(dir.Path() / "d.log", 40, 100);
    MakeFile(dir.Path() / "sub" / "inner.log", 50, 200);

    std::vector<FolderFileItem> list;
    // Starting values that the call must overwrite: total becomes 100 and sizesCut 0.
    UINT64 total = 99;
    int sizesCut = 1;
    ASSERT_EQ(ListFolderFiles(dir.Folder().c_str(), list, total, sizesCut), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"d.log", "c.log", "a.log", "b.log"}));
    EXPECT_EQ(total, 100u);
    EXPECT_EQ(sizesCut, 0);
    EXPECT_EQ(std::string(list[0].path), dir.Folder() + "d.log");
    // CompareFolderFileTime is a strict less-than on time: c against a gives true, and a against
    // b, with equal times, gives false.
    EXPECT_TRUE(CompareFolderFileTime(list[1], list[2]));
    EXPECT_FALSE(CompareFolderFileTime(list[2], list[3])) << "equal times are equivalent";
    EXPECT_EQ(list[2].fatTime - list[1].fatTime, 5) << "ten seconds are five 2-second steps";

    // Inserted in order into a list that already holds records.
    std::vector<FolderFileItem> ordered;
    // Both listings go into one vector by time. Each new record goes after every existing record
    // with an equal time, so d and c pair up while the second a and b follow the first pair. The
    // first d, listed without sizes, has size 0.
    ListFolderFilesWithoutSizes(dir.Folder().c_str(), ordered);
    UINT64 sum = 0;
    ListFolderFilesWithSizes(dir.Folder().c_str(), ordered, sum);
    EXPECT_EQ(Names(ordered), (std::vector<std::string>{"d.log", "d.log", "c.log", "c.log", "a.log", "b.log",
                                                        "a.log", "b.log"}));
    EXPECT_EQ(sum, 100u);
    EXPECT_EQ(ordered[0].size, 0);

    // A missing folder returns -1 and leaves the list as it was, but still resets total to 0.
    std::vector<FolderFileItem> untouched(1);
    EXPECT_EQ(ListFolderFiles((dir.Folder() + "missing/").c_str(), untouched, total, sizesCut), -1);
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_EQ(total, 0u);
}

TEST(FolderListing, SizesStopBeingMeasuredAfterTheBudget)
{
    TempDir dir;
    for (int i = 0; i < 4; ++i) MakeFile(dir.Path() / ("f" + std::to_string(i)), 100, 10 - i);
    std::vector<FolderFileItemW> list;
    UINT64 total = 0;
    int sizesCut = 0;
    // With a 600 ms step only two 100-byte files are measured before the 1000 ms budget runs out.
    // sizesCut becomes 1, yet all four files are listed.
    ASSERT_EQ(ListFolderFilesW(Utf8ToWide(dir.Folder()).c_str(), list, total, sizesCut, SteppingClock(600)), 1);
    EXPECT_EQ(sizesCut, 1);
    EXPECT_EQ(total, 200u) << "two files measured before 1000 ms had passed";
    EXPECT_EQ(list.size(), 4u);
}

// One cleaning scenario: a count of 1 MiB files, the limit in MB, the no-time-limit flag, a fake
// clock step where 0 means the real clock, and how many of the newest files must remain.
struct CleanCase
{
    const char* name;
    int files;
    int limitMb;
    int noTimeLimit;
    DWORD clockStep;
    size_t remaining; // the newest files survive
};

// The total must end strictly below the limit: ten files at 5 MB keep four, and five files at 5 MB
// lose one. With a 1000 ms step and the time limit on, three files go and seven stay; with it off,
// all ten go.
const CleanCase kCleanCases[] = {
    {"ten of one MiB down below five", 10, 5, 0, 0, 4},
    {"a total equal to the limit loses its oldest", 5, 5, 0, 0, 4},
    {"a limit above the total deletes nothing", 5, 20, 0, 0, 5},
    {"a slow listing still stops below the limit", 10, 5, 1, 600, 4},
    {"deleting stops after three seconds", 10, 1, 0, 1000, 7},
    {"without the time limit it goes on", 10, 1, 1, 1000, 0},
};

class CleanFolder : public testing::TestWithParam<CleanCase>
{};

// Gives each case a readable description in test output.
void PrintTo(const CleanCase& c, std::ostream* out)
{
    *out << c.name;
}

TEST_P(CleanFolder, DeletesTheOldestFilesUntilBelowTheLimit)
{
    const CleanCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> expected;
    for (int i = 0; i < c.files; ++i) {
        const std::string name = "rec" + std::to_string(10 + i);
        // Ages fall by 2 seconds per name, so rec10 is oldest and deletion follows name order; the
        // subfolder added below must survive every case.
        MakeFile(dir.Path() / name, kMiB, 2 * (c.files - i)); // later names are newer
        if (i >= c.files - static_cast<int>(c.remaining)) expected.push_back(name);
    }
    fs::create_directory(dir.Path() / "zsub");
    expected.push_back("zsub");
    // A step of 0 calls the overload without a tick source.
    if (c.clockStep == 0) {
        CleanFolderBySize(dir.Folder().c_str(), c.limitMb, c.noTimeLimit);
    } else {
        CleanFolderBySize(dir.Folder().c_str(), c.limitMb, c.noTimeLimit, SteppingClock(c.clockStep));
    }
    EXPECT_EQ(FolderContents(dir.Path()), expected);
}

// Case descriptions contain spaces, which gtest does not allow in test names, so numbered names
// are used instead.
INSTANTIATE_TEST_SUITE_P(BySize, CleanFolder, testing::ValuesIn(kCleanCases),
                         [](const testing::TestParamInfo<CleanCase>& info) { return "case" + std::to_string(info.index); });

class SearchTree : public testing::Test
{
protected:
    // Builds rec/ with one top file, two levels of folders holding files of several extensions and
    // cases, and a link d0link to d1 that the searches must not follow.
    void SetUp() override
    {
        for (const char* file : {"top.264", "d1/ch1/a.264", "d1/ch1/b.mp4", "d1/ch1/E.H264", "d2/ch1/c.264",
                                 "d2/ch2/d.264"}) {
            WriteFile(m_dir.Path() / "rec" / file, "x");
        }
        fs::create_directory_symlink(m_dir.Path() / "rec" / "d1", m_dir.Path() / "rec" / "d0link");
    }
    std::string Rec() const { return m_dir.Folder() + "rec/"; }

    static std::vector<std::string> Found(const std::vector<WIN32_FIND_DATAA>& list)
    {
        std::vector<std::string> names;
        for (const WIN32_FIND_DATAA& record : list) names.emplace_back(record.cFileName);
        return names;
    }

    TempDir m_dir;
};

TEST_F(SearchTree, WildcardFolderSegmentsAreSearchedWithoutFollowingLinks)
{
    std::vector<WIN32_FIND_DATAA> list;
    // The '*' folder segment matches d1 and d2 but not the link d0link; with a last argument of 1,
    // cFileName holds the full path.
    EXPECT_EQ(SearchFilesRecursive((Rec() + "*/ch1/*.264").c_str(), list, 1), 1);
    EXPECT_EQ(Found(list), (std::vector<std::string>{Rec() + "d1/ch1/a.264", Rec() + "d2/ch1/c.264"}));

    list.clear();
    EXPECT_EQ(SearchFilesRecursive((Rec() + "d1/ch1/*.h264").c_str(), list, 0), 1);
    EXPECT_EQ(Found(list), std::vector<std::string>{"E.H264"}) << "wildcards ignore case; the bare name is kept";

    // A pattern that ends in a separator, with no file part, returns 0.
    EXPECT_EQ(SearchFilesRecursive((Rec() + "d1/").c_str(), list, 1), 0);
}

TEST_F(SearchTree, TreeSearchGivesAFoldersFilesBeforeItsSubFolders)
{
    std::vector<WIN32_FIND_DATAA> list;
    // Starting at the temp root, each folder's files come before its subfolders. b.mp4 and E.H264
    // do not match "*.264", and nothing is found through d0link.
    EXPECT_EQ(SearchFilesInTree(m_dir.Folder().c_str(), "*.264", list, 1), 1);
    EXPECT_EQ(Found(list), (std::vector<std::string>{Rec() + "top.264", Rec() + "d1/ch1/a.264",
                                                     Rec() + "d2/ch1/c.264", Rec() + "d2/ch2/d.264"}));

    std::vector<WIN32_FIND_DATAW> wide;
    // The wide form accepts a root ending in '*' and finds the same four files.
    SearchFilesInTreeW(Utf8ToWide(Rec() + "*").c_str(), L"*.264", wide, 0);
    EXPECT_EQ(wide.size(), 4u);
    EXPECT_EQ(SearchFilesInTree("", "*.264", list, 1), 1);
}

} // namespace
