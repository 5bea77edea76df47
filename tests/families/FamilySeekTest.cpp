// Seeks of every recorder family, each over its demo fixture through its
// plug-in's exports: a seek shows the latest key frame at or before its
// target, whether the target lies just before a key frame, on it, just or
// half a second behind it, or inside the recording's last second.

#include "DaxDemo.h"
#include "DiskDemo.h"
#include "Mp4File.h"
#include "NirkDemo.h"
#include "OjuFile.h"
#include "PartnerDemo.h"
#include "PluginTestSupport.h"
#include "QorDemo.h"
#include "SvrDemo.h"
#include "TestSupport.h"
#include "WuvDemo.h"
#include "ZekDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>

using namespace plugintest;
namespace fs = std::filesystem;

namespace {

// Passed to every demo writer, so all families record the same length and picture size.
constexpr int kSeconds = 6;
constexpr int kWidth = 160;
constexpr int kHeight = 96;

// The file a family's demo holds and the channel it is read on.
struct Opened
{
    // Empty when writing or finding the demo failed; the test stops on that.
    std::string path;
    int channel = 0;
};

struct Family
{
    const char* name;
    const char* plugin;
    // Writes the family's demo into the folder; what to open of it.
    std::function<Opened(PluginHost&, const fs::path&)> write;
};

// GoogleTest finds this through argument lookup, so failure messages name the family instead of
// dumping its bytes.
void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

// The disk demo's image listed as the only drive while the test lives; its
// first group's first channel.
Opened WriteDisk(PluginHost& host, const fs::path& folder)
{
    // setenv overwrites any earlier value; the fixture's destructor removes it after each test.
    const diskfixture::DiskDemo disk = diskfixture::WriteDiskDemo(folder);
    setenv("ZORVANE_DISK_IMAGES", disk.image.c_str(), 1);
    // Each step returns an empty Opened on failure, which the test's first assertion reports.
    if (host.CheckFolder(disk.image.c_str(), nullptr, 0, 0, nullptr, nullptr) != 0) return {};
    std::vector<_tagRecDay> days;
    // The lambda takes the user pointer as the days vector and collects every day reported; only
    // the first day's first group is used.
    host.SearchDay("Z://", &days, [](const _tagRecDay* day, void* user) {
        static_cast<std::vector<_tagRecDay>*>(user)->push_back(*day);
    });
    if (days.empty()) return {};
    std::vector<_tagRecGroup> groups;
    host.SearchFile(days[0].folder, &groups, CollectGroup);
    if (groups.empty()) return {};
    return {groups[0].path[0], groups[0].channel[0]};
}

// One entry per family; Asf and AviLike share the partner demo and open its recordings 0 and 2.
const Family kFamilies[] = {
    {"Dax264", DAX_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = daxfixture::WriteDemoFolder(folder, {.days = 1,
                                                                   .recordingsPerDay = 1,
                                                                   .seconds = kSeconds,
                                                                   .channels = 1,
                                                                   .width = kWidth,
                                                                   .height = kHeight});
         return Opened{written[0].path.string(), 0};
     }},
    {"Grec", QOR_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = qorfixture::WriteQorDemo(
             folder, {.channels = 1, .seconds = kSeconds, .width = kWidth, .height = kHeight});
         return Opened{written[0].path.string(), 0};
     }},
    {"Hdt", ZEK_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = zekfixture::WriteZekDemo(
             folder, {.channels = 1, .seconds = kSeconds, .width = kWidth, .height = kHeight});
         return Opened{written[0].path.string(), 0};
     }},
    {"Wuv", WUV_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         // The demo records two channels; channel 0 is read.
         const auto written = wuvfixture::WriteWuvDemo(
             folder, {.seconds = kSeconds, .channels = 2, .width = kWidth, .height = kHeight});
         return Opened{written[0].path.string(), 0};
     }},
    {"Svr", MOLK_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = molkfixture::WriteSvrDemoGroup(
             folder, {.seconds = kSeconds, .channels = 1, .width = kWidth, .height = kHeight});
         return Opened{written.channels[0].path.string(), 0};
     }},
    {"DeviceTypedH264", NIRK_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = nirkfixture::WriteNirkDemoGroup(
             folder, {.seconds = kSeconds, .channels = 1, .width = kWidth, .height = kHeight});
         return Opened{written.channels[0].path.string(), 0};
     }},
    {"ElementaryStream", OJU_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         // This writer and the partner demo report each file's channel, which is opened as given.
         const auto written = ojufixture::WriteOjuDemo(folder, kSeconds, kWidth, kHeight);
         return Opened{written[0].path.string(), written[0].channel};
     }},
    {"Asf", BREM_ASF_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = bremasffixture::WritePartnerDemo(
             folder, {.seconds = kSeconds, .width = kWidth, .height = kHeight});
         return Opened{written[0].path.string(), written[0].channel};
     }},
    {"AviLike", BREM_ASF_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         const auto written = bremasffixture::WritePartnerDemo(
             folder, {.seconds = kSeconds, .width = kWidth, .height = kHeight});
         return Opened{written[2].path.string(), written[2].channel};
     }},
    {"Mp4", MP4_PLUGIN,
     [](PluginHost&, const fs::path& folder) {
         return Opened{mp4fixture::WriteMp4Demo(folder, kSeconds, kWidth, kHeight).path.string(), 0};
     }},
    {"RecorderDisk", BREM_STD_PLUGIN, WriteDisk},
};

class FamilySeek : public ::testing::TestWithParam<Family>
{
protected:
    // GoogleTest makes a fresh fixture for each parameter, so clearing the variable here keeps a
    // disk listing from reaching the next family.
    ~FamilySeek() override { unsetenv("ZORVANE_DISK_IMAGES"); }
};

// Key and other video frames count as pictures; every other frame type does not.
bool IsVideo(const Frame& frame)
{
    return frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO;
}

} // namespace

TEST_P(FamilySeek, LandsOnTheLatestKeyFrameAtOrBeforeTheTarget)
{
    const Family& family = GetParam();
    testsupport::TempDir demo;
    PluginHost host(family.plugin);
    const Opened file = family.write(host, demo.Path());
    ASSERT_FALSE(file.path.empty());
    Reader reader(host, file.path, file.channel);
    ASSERT_EQ(reader.openResult, 0);

    // The key frames and the last picture, as a read from the start meets them.
    ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);
    std::vector<int64_t> keys;
    int64_t lastPicture = 0;
    for (const Frame& frame : ReadAll(host, reader.Handle())) {
        if (frame.type == REC_FRAME_KEY_VIDEO) keys.push_back(frame.pts);
        if (IsVideo(frame)) lastPicture = std::max(lastPicture, frame.pts);
    }
    // upper_bound needs sorted keys, and with at least three keys the middle pick key is never the
    // first one.
    ASSERT_GE(keys.size(), 3u);
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    const int64_t key = keys[keys.size() / 2];
    // upper_bound finds the first key after target and prev steps back to the last one at or
    // before it. Example: keys 0, 2000000, 4000000 give 0 for 1999999 and 2000000 for 2000000,
    // 2000001 and 2500000.
    const auto latestAtOrBefore = [&](int64_t target) {
        return *std::prev(std::upper_bound(keys.begin(), keys.end(), target));
    };

    // pts are in microseconds: 500000 is half a second, and 400000 before the last picture lies
    // inside the last second.
    const struct
    {
        const char* name;
        int64_t target;
    } seeks[] = {
        {"the first picture", keys.front()},
        {"a key frame less 1 us", key - 1},
        {"a key frame", key},
        {"a key frame and 1 us", key + 1},
        {"a key frame and half a second", key + 500000},
        {"inside the last second", lastPicture - 400000},
    };
    for (const auto& seek : seeks) {
        SCOPED_TRACE(seek.name);
        // Each seek must succeed; frames are then read until the first picture, skipping non-video
        // frames, and that picture must be a key frame with the expected pts.
        ASSERT_EQ(host.SeekIFrame(reader.Handle(), seek.target), 0);
        std::optional<Frame> shown;
        while ((shown = Next(reader.Handle(), host.ReadFrame)) && !IsVideo(*shown)) {
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->type, REC_FRAME_KEY_VIDEO);
        EXPECT_EQ(shown->pts, latestAtOrBefore(seek.target)) << "target " << seek.target;
    }
}

// The name generator suffixes each test with the family name; GoogleTest needs these unique and
// made of letters, digits and underscores, which all eleven names are.
INSTANTIATE_TEST_SUITE_P(Families, FamilySeek, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });
