// Wuv recordings through libtalvore.so's exports with the real Wuv plug-in
// (beside the .264 one): the demo day folder checked and searched, its group
// of two channels in two streams played to the end off-screen (the main
// channel in the main stream, the other in the second), and the recording
// the recorder did not close played from its repair in memory, its bytes
// unchanged.

#include "CoreCopy.h"
#include "PlaySeen.h"
#include "WuvDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace avplaytest;

namespace {

constexpr char kWuv[] = "libmerrow_dax_wuv.so";

class WuvPlay : public ::testing::Test
{
protected:
    WuvPlay() : m_core({{"avfile_dax", "libmerrow_dax.so", DAX_PLUGIN}, {"avfile_dax_wuv", kWuv, WUV_PLUGIN}})
    {
        m_written = wuvfixture::WriteWuvDemo(m_demo.Path(),
                                             {.seconds = 2, .channels = 2, .width = 160, .height = 96});
    }
    ~WuvPlay() override
    {
        if (m_group != nullptr) m_core.CloseFile(m_group);
        for (HWND wnd : m_windows)
            UnregisterWindow(wnd);
    }

    // Opens the group with every callback observed and plays it to its end.
    void PlayToTheEnd(const _tagRecGroup& group)
    {
        for (int i = 0; i < group.count; ++i) {
            m_windows.push_back(RegisterWindow(nullptr, {}));
            SetWindowClientSize(m_windows.back(), 160, 96);
        }
        ASSERT_EQ(m_core.OpenFile(kWuv, group.path, group.channel, m_windows.data(), group.count, nullptr, 0,
                                  0, &m_group),
                  0);
        ASSERT_EQ(m_core.SetDecCallBack(m_group, &m_seen, &Seen::OnPicture), 0);
        ASSERT_EQ(m_core.SetBFrameCallBack(m_group, &m_seen, &Seen::OnInfo), 0);
        ASSERT_EQ(m_core.SetEndCallBack(m_group, &m_seen, &Seen::OnEnd), 0);
        ASSERT_EQ(m_core.SetPlayRate(m_group, -1), 0); // half speed: every picture in time on a busy machine
        ASSERT_EQ(m_core.Play(m_group), 0);
        ASSERT_TRUE(WaitFor([&] { return m_seen.Get(&Seen::ends) > 0; }, 60000));
    }

    CoreCopy m_core;
    testsupport::TempDir m_demo;
    std::vector<wuvfixture::WuvDemoRecording> m_written;
    Seen m_seen;
    std::vector<HWND> m_windows;
    CMulPlay* m_group = nullptr;
};

} // namespace

TEST_F(WuvPlay, DemoGroupPlaysBothChannelsInTheirStreams)
{
    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(m_core.CheckFolder(m_demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
    ASSERT_STREQ(plugin, kWuv);
    ASSERT_EQ(m_core.SearchDay(m_demo.Folder().c_str(), plugin, &m_seen, &Seen::OnDay), 0);
    ASSERT_EQ(m_seen.days.size(), 1u);
    ASSERT_EQ(m_core.SearchFile(m_seen.days[0].folder, plugin, &m_seen, &Seen::OnGroup), 0);
    ASSERT_EQ(m_seen.groups.size(), 2u);
    const _tagRecGroup group = m_seen.groups[0];
    EXPECT_EQ(group.count, 2);
    EXPECT_EQ(group.alarm, 0x2) << "the demo's alarm on the first input";
    EXPECT_EQ(group.durationMs, 1960);

    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(group));
    const wuvfixture::WuvDemoRecording& closed = m_written[0];
    const auto pictures = m_seen.Get(&Seen::pictures);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(static_cast<int>(pictures[static_cast<size_t>(channel)].size()), closed.videoFrames)
            << channel;
    EXPECT_GE(m_seen.Get(&Seen::gpsFrames), 1);
    // The main channel shows the main stream, the other the second stream.
    int width = 0, height = 0;
    ASSERT_EQ(m_core.GetVideoSize(m_group, 0, &width, &height), 0);
    EXPECT_EQ(std::pair(width, height), std::pair(160, 96));
    ASSERT_EQ(m_core.GetVideoSize(m_group, 1, &width, &height), 0);
    EXPECT_EQ(std::pair(width, height), std::pair(80, 48));
}

TEST_F(WuvPlay, AnUnclosedRecordingPlaysFromItsRepairAndKeepsItsBytes)
{
    const wuvfixture::WuvDemoRecording& unclosed = m_written[1];
    ASSERT_FALSE(unclosed.closed);
    const std::string before = testsupport::ReadFile(unclosed.path);
    ASSERT_EQ(m_core.SearchFile((m_demo.Folder() + "2024-03-05/").c_str(), kWuv, &m_seen, &Seen::OnGroup), 0);
    ASSERT_EQ(m_seen.groups.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(m_seen.groups[1]));
    // The picture the recorder was writing when it stopped may be lost.
    const auto pictures = m_seen.Get(&Seen::pictures);
    EXPECT_GE(static_cast<int>(pictures[0].size()), unclosed.videoFrames - 1);
    EXPECT_GE(static_cast<int>(pictures[1].size()), unclosed.videoFrames - 1);
    m_core.CloseFile(m_group);
    m_group = nullptr;
    EXPECT_TRUE(testsupport::ReadFile(unclosed.path) == before) << "searching and playing write nothing";

    // A conversion of the group reads it the same way.
    const _tagRecGroup& group = m_seen.groups[1];
    char files[2][MAX_PATH] = {};
    int channels[2] = {};
    for (int i = 0; i < group.count && i < 2; ++i) {
        std::strcpy(files[i], group.path[i]);
        channels[i] = group.channel[i];
    }
    std::atomic<int> ends = 0;
    CAVConvert* job = nullptr;
    ASSERT_EQ(m_core.OpenConvert(kWuv, files, channels, std::min(group.count, 2), 1, 0, nullptr, 0, nullptr,
                                 nullptr, &job),
              0);
    ConvertCallBack onEnd = [](int type, int, void* user) {
        if (type == CAVConvert::kEnd) ++*static_cast<std::atomic<int>*>(user);
    };
    ASSERT_EQ(m_core.SetConvertCallBack(job, &ends, onEnd), 0);
    const std::string out = m_demo.Folder() + "unclosed.mp4";
    ASSERT_EQ(m_core.StartConvert(job, 0, 2000, out.c_str(), 40), 0);
    EXPECT_TRUE(WaitFor([&] { return ends.load() > 0; }, 60000));
    EXPECT_EQ(m_core.CloseConvert(job), 0);
    EXPECT_TRUE(testsupport::ReadFile(unclosed.path) == before) << "converting writes nothing";
}
