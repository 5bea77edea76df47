// The recorder families of one file per channel through libtalvore.so's
// exports, with every format plug-in of the program in place: a demo group
// of .svr files and one of device-typed .h264 files routed to their
// plug-ins, searched, played to the end with every picture and GPS
// reading, sought and stepped back by key frames.

#include "CoreCopy.h"
#include "NirkDemo.h"
#include "PlaySeen.h"
#include "SvrDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace avplaytest;

namespace {

constexpr int kSeconds = 3;
constexpr int kChannels = 2;

// What a family's demo writer wrote.
struct Written
{
    std::vector<std::string> files; // in channel order
    std::vector<int> videoFrames;   // per channel
    int64_t beginPts = 0;
    int gpsReadings = 0; // per file
};

struct Family
{
    const char* name;
    const char* plugin;
    std::function<Written(const fs::path&)> write;
};

Written WriteSvr(const fs::path& folder)
{
    const auto group = molkfixture::WriteSvrDemoGroup(
        folder, {.seconds = kSeconds, .channels = kChannels, .width = 160, .height = 96});
    Written out{{}, {}, group.beginPts, static_cast<int>(group.gps.size())};
    for (const auto& channel : group.channels) {
        out.files.push_back(channel.path.string());
        out.videoFrames.push_back(channel.videoFrames);
    }
    return out;
}

Written WriteNirk(const fs::path& folder)
{
    const auto group = nirkfixture::WriteNirkDemoGroup(
        folder, {.seconds = kSeconds, .channels = kChannels, .width = 160, .height = 96});
    Written out{{}, {}, group.beginPts, static_cast<int>(group.info.size())};
    for (const auto& channel : group.channels) {
        out.files.push_back(channel.path.string());
        out.videoFrames.push_back(channel.videoFrames);
    }
    return out;
}

// Names a family in the test list.
void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

const Family kFamilies[] = {
    {"Svr", "libmerrow_molk.so", WriteSvr},
    {"DeviceTypedH264", "libmerrow_nirk.so", WriteNirk},
};

class RecorderFamilyPlay : public ::testing::TestWithParam<Family>
{
protected:
    RecorderFamilyPlay()
        : m_core({{"avfile_dax", "libmerrow_dax.so", DAX_PLUGIN},
                  {"avfile_molk", "libmerrow_molk.so", MOLK_PLUGIN},
                  {"avfile_nirk", "libmerrow_nirk.so", NIRK_PLUGIN}}),
          m_written(GetParam().write(m_demo.Path()))
    {
    }
    ~RecorderFamilyPlay() override
    {
        if (m_group != nullptr) m_core.CloseFile(m_group);
        for (HWND wnd : m_windows) UnregisterWindow(wnd);
    }

    CoreCopy m_core;
    testsupport::TempDir m_demo;
    Written m_written;
    Seen m_seen;
    std::vector<HWND> m_windows;
    CMulPlay* m_group = nullptr;
};

} // namespace

TEST_P(RecorderFamilyPlay, RoutedSearchedPlayedSoughtAndStepped)
{
    const char* const expected = GetParam().plugin;
    char plugin[MAX_PATH] = {};
    ASSERT_EQ(m_core.CheckFolder(m_demo.Folder().c_str(), nullptr, 0, 0, plugin, nullptr, nullptr), 0);
    EXPECT_STREQ(plugin, expected);
    char filePlugin[MAX_PATH] = {};
    ASSERT_EQ(m_core.CheckFileName(m_written.files[0].c_str(), filePlugin), 0);
    EXPECT_STREQ(filePlugin, expected);

    ASSERT_EQ(m_core.SearchDay(m_demo.Folder().c_str(), plugin, &m_seen, &Seen::OnDay), 0);
    ASSERT_EQ(m_seen.days.size(), 1u);
    ASSERT_EQ(m_core.SearchFile(m_seen.days[0].folder, plugin, &m_seen, &Seen::OnGroup), 0);
    ASSERT_EQ(m_seen.groups.size(), 1u);
    const _tagRecGroup group = m_seen.groups[0];
    ASSERT_EQ(int{group.count}, kChannels);
    for (int i = 0; i < kChannels; ++i) EXPECT_EQ(std::string(group.path[i]), m_written.files[static_cast<size_t>(i)]);

    for (int i = 0; i < group.count; ++i) {
        m_windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(m_windows.back(), 160, 96);
    }
    ASSERT_EQ(m_core.OpenFile(plugin, group.path, group.channel, m_windows.data(), group.count, nullptr, 0, 0,
                              &m_group),
              0);
    ASSERT_EQ(m_core.SetDecCallBack(m_group, &m_seen, &Seen::OnPicture), 0);
    ASSERT_EQ(m_core.SetBFrameCallBack(m_group, &m_seen, &Seen::OnInfo), 0);
    ASSERT_EQ(m_core.SetEndCallBack(m_group, &m_seen, &Seen::OnEnd), 0);
    _tagRecFileInfo info{};
    ASSERT_EQ(m_core.GetFileInfo(m_group, &info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, m_written.beginPts);

    ASSERT_EQ(m_core.PlaySound(m_group, 0), 0);
    ASSERT_EQ(m_core.SetPlayRate(m_group, -1), 0); // half speed: every picture in time on a busy machine
    ASSERT_EQ(m_core.Play(m_group), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.Get(&Seen::ends) > 0; }));
    for (int channel = 0; channel < kChannels; ++channel) {
        const std::vector<int64_t> pictures = m_seen.PicturesOf(channel);
        EXPECT_EQ(static_cast<int>(pictures.size()), m_written.videoFrames[static_cast<size_t>(channel)])
            << "channel " << channel;
        EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
    }
    // Every reading but the one at the group's start is handed on.
    EXPECT_EQ(m_seen.Get(&Seen::gpsFrames), m_written.gpsReadings - 1);

    // Paused two seconds in, then stepped back by a key frame. A frame step
    // first stands the channel threads still, so that none reads on past the
    // sought key frame before the step back (which starts from where the
    // reading stands).
    ASSERT_EQ(m_core.Pause(m_group, 1), 0);
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 0, 0), 1);
    m_seen.ClearPictures();
    ASSERT_EQ(m_core.SetPlayTime(m_group, 2000), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_seen.PicturesOf(0).empty(); }));
    const int64_t shown = m_seen.PicturesOf(0).back();
    EXPECT_GE(shown, m_written.beginPts + 1000000);
    EXPECT_LE(shown, m_written.beginPts + 2000000);
    m_seen.ClearPictures();
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 1, 0), 1);
    ASSERT_FALSE(m_seen.PicturesOf(0).empty());
    EXPECT_LT(m_seen.PicturesOf(0).back(), shown) << "an earlier key frame";
    EXPECT_EQ(m_core.CloseFile(m_group), 0);
    m_group = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Families, RecorderFamilyPlay, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });
