// What a folder search leaves out it reports, with the reason: the damaged
// first file of a demo group (its channel leaves the group; a group of that
// file alone vanishes), and a pipe named like a recording of its own; the
// rest is listed as before.

#include "DaxDemo.h"
#include "DaxTestSupport.h"
#include "NirkDemo.h"
#include "PluginHost.h"
#include "PluginTestSupport.h"
#include "QorDemo.h"
#include "ReadProblems.h"
#include "SvrDemo.h"
#include "TestSupport.h"
#include "WuvDemo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;
using plugintest::CollectGroup;
using testsupport::TempDir;

namespace {

constexpr char kPipeReason[] = "it cannot be read: not a regular file (a folder, device, pipe or socket)";
constexpr char kDamagedReason[] = "no recording could be read from it: it is damaged or cut short";

// The left-out files reported while it lives, with their reasons.
class LeftOutFiles
{
public:
    LeftOutFiles()
        : m_id(AddReadProblemListener([this](const ReadProblem& problem) {
              if (problem.kind != ReadProblemKind::LeftOut) return;
              std::lock_guard lock(m_lock);
              m_reported.emplace_back(problem.path, DescribeReadReason(problem.reason));
          }))
    {
    }
    ~LeftOutFiles() { RemoveReadProblemListener(m_id); }
    LeftOutFiles(const LeftOutFiles&) = delete;
    LeftOutFiles& operator=(const LeftOutFiles&) = delete;

    std::vector<std::pair<std::string, std::string>> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_reported, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_reported; // guarded by m_lock
    const int m_id;
};

// A family's demo group written into a folder.
struct Written
{
    fs::path first;       // the group's first file
    std::string pipeName; // a name of the format that starts later
};

struct Family
{
    const char* name;
    const char* plugin;
    std::function<Written(const fs::path&)> write;
    const char* damagedReason;
};

Written WriteDax(const fs::path& folder)
{
    const daxfixture::DemoRecording first = daxfixture::WriteDemoFolder(
        folder,
        {.days = 1, .recordingsPerDay = 1, .seconds = 2, .channels = 2, .width = 64, .height = 48})[0];
    daxfixture::DaxName name{first.year, first.month, first.day, first.hour, first.minute, first.second};
    name.alarm = first.alarm ? 'A' : 'N';
    name.hour = 23;
    return {first.path, daxfixture::DaxFileName(name)};
}

Written WriteQor(const fs::path& folder)
{
    const qorfixture::QorDemoFile first = qorfixture::WriteQorDemo(folder, {2, 2, 64, 48, false}).front();
    qorfixture::QorName name;
    name.month = 3;
    name.day = 5;
    name.frameRate = 0;
    name.hour = 23;
    return {first.path, qorfixture::QorFileName(name)};
}

Written WriteMolk(const fs::path& folder)
{
    const molkfixture::SvrDemoOptions options{.seconds = 2, .width = 64, .height = 48};
    const fs::path first = molkfixture::WriteSvrDemoGroup(folder, options).channels.front().path;
    const molkfixture::SvrName name{options.year, options.month, options.day, 23, options.minute};
    return {first, molkfixture::SvrFileName(name)};
}

Written WriteNirk(const fs::path& folder)
{
    const nirkfixture::NirkDemoOptions options{.seconds = 2, .width = 64, .height = 48};
    const fs::path first = nirkfixture::WriteNirkDemoGroup(folder, options).channels.front().path;
    return {first, nirkfixture::NirkFileName({0, 23, options.minute})};
}

// Its files hold the channels, so a file it cannot read names none.
Written WriteWuv(const fs::path& folder)
{
    const fs::path first = wuvfixture::WriteWuvDemo(folder, {2, 2, 64, 48}).front().path;
    return {first, wuvfixture::WuvFileName(2024, 3, 5, 23, 0, 0)};
}

const Family kFamilies[] = {
    {"dax", DAX_PLUGIN, WriteDax, kDamagedReason},
    {"qor", QOR_PLUGIN, WriteQor, kDamagedReason},
    {"molk", MOLK_PLUGIN, WriteMolk, kDamagedReason},
    {"nirk", NIRK_PLUGIN, WriteNirk, kDamagedReason},
    {"wuv", WUV_PLUGIN, WriteWuv,
     "no channel could be told from its name or its contents: it may be damaged"},
};

// The groups as (paths, channels).
using GroupKey = std::pair<std::vector<std::string>, std::vector<int>>;

std::vector<GroupKey> Search(PluginHost& host, const fs::path& dayFolder)
{
    std::vector<_tagRecGroup> groups;
    host.SearchFile((dayFolder.string() + "/").c_str(), &groups, CollectGroup);
    std::vector<GroupKey> keys;
    for (const _tagRecGroup& group : groups) {
        keys.emplace_back(std::vector<std::string>(group.path, group.path + group.count),
                          std::vector<int>(group.channel, group.channel + group.count));
    }
    return keys;
}

// The groups without the file's channels; a group left empty goes.
std::vector<GroupKey> Without(std::vector<GroupKey> groups, const std::string& path)
{
    for (GroupKey& group : groups) {
        for (size_t i = group.first.size(); i-- > 0;) {
            if (group.first[i] != path) continue;
            group.first.erase(group.first.begin() + static_cast<std::ptrdiff_t>(i));
            group.second.erase(group.second.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    std::erase_if(groups, [](const GroupKey& group) { return group.first.empty(); });
    return groups;
}

} // namespace

TEST(SearchLeftOut, DamagedAndUnreadableFilesAreReportedAndTheRestStaysListed)
{
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        TempDir dir;
        const Written written = family.write(dir.Path());
        const fs::path dayFolder = written.first.parent_path();
        PluginHost host(family.plugin);
        LeftOutFiles reported;
        const std::vector<GroupKey> clean = Search(host, dayFolder);
        ASSERT_FALSE(clean.empty());
        EXPECT_TRUE(reported.Take().empty());

        const fs::path pipe = dayFolder / written.pipeName;
        testsupport::WriteFile(written.first, std::string(20000, '\x5A'));
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

        EXPECT_EQ(Search(host, dayFolder), Without(clean, written.first.string()));
        std::vector<std::pair<std::string, std::string>> expected{
            {written.first.string(), family.damagedReason}, {pipe.string(), kPipeReason}};
        std::vector<std::pair<std::string, std::string>> left = reported.Take();
        std::sort(expected.begin(), expected.end());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, expected);
    }
}

// A .grec name on a file too small to hold a recording is not taken for one,
// and is reported as such.
TEST(SearchLeftOut, TooSmallRecordingIsReported)
{
    TempDir dir;
    const Written written = WriteQor(dir.Path());
    PluginHost host(QOR_PLUGIN);
    LeftOutFiles reported;
    const fs::path small = written.first.parent_path() / written.pipeName;
    testsupport::WriteFile(small, std::string(10240, '\0'));
    Search(host, small.parent_path());
    EXPECT_EQ(reported.Take(),
              (std::vector<std::pair<std::string, std::string>>{
                  {small.string(), "it is too small to hold a recording (10240 bytes or less)"}}));
}

// Two files of one start that both hold channel 1: the group reads it from
// the first, and the second's channel 1 is reported as left out.
TEST(SearchLeftOut, ChannelHeldTwiceIsReported)
{
    TempDir dir;
    const std::string first = dir.Folder() + "R20240301-100000N_025_1.264";
    const std::string second = dir.Folder() + "R20240301-100000N_025_3.264";
    const int64_t start = daxfixture::RecorderSeconds(2024, 3, 1, 10, 0, 0);
    daxfixture::WriteDaxFile(first, daxtest::KeyFrames(start, 1));
    daxfixture::WriteDaxFile(second, daxtest::KeyFrames(start, 3));
    PluginHost host(DAX_PLUGIN);
    LeftOutFiles reported;
    EXPECT_EQ(Search(host, dir.Path()), (std::vector<GroupKey>{{{first, second}, {0, 1}}}));
    EXPECT_EQ(reported.Take(),
              (std::vector<std::pair<std::string, std::string>>{
                  {second, "channel 1 of the recording that starts with it is read from " + first}}));
}
