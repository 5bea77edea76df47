// Wuv recordings through libtalvore.so's exports with the real Wuv plug-in
// (beside the .264 one): the demo day folder checked and searched, its group
// of two channels in two streams played to the end off-screen (the main
// channel in the main stream, the other in the second), and the recording
// the recorder did not close repaired by its playback open and played.

#include "CoreCopy.h"
#include "WuvDemo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace avplaytest;

namespace {

constexpr char kWuv[] = "libmerrow_dax_wuv.so";

struct Seen
{
    std::mutex lock;
    std::vector<_tagRecDay> days;
    std::vector<_tagRecGroup> groups;
    std::vector<int> pictures = std::vector<int>(AVPLAY_MAX_CHANNELS);
    int gpsFrames = 0;
    int ends = 0;

    static void __stdcall OnDay(const _tagRecDay* day, void* user)
    {
        static_cast<Seen*>(user)->days.push_back(*day);
    }
    static void __stdcall OnGroup(const _tagRecGroup* group, void* user)
    {
        static_cast<Seen*>(user)->groups.push_back(*group);
    }
    static int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int,
                                   int, int64_t, int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        ++seen->pictures[static_cast<size_t>(channel)];
        return 0;
    }
    static void __stdcall OnInfo(int, const char* data, int length, int64_t, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        if (length > 0 && (data[0] & INFO_FLAG_GPS) != 0) ++seen->gpsFrames;
    }
    static int __stdcall OnEnd(int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        ++seen->ends;
        return 0;
    }
    int Ends()
    {
        std::lock_guard guard(lock);
        return ends;
    }
};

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
        ASSERT_EQ(m_core.SetPlayRate(m_group, 1), 0); // twice as fast
        ASSERT_EQ(m_core.Play(m_group), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_seen.Ends() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(m_seen.Ends(), 0);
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
    for (int channel = 0; channel < 2; ++channel) {
        std::lock_guard guard(m_seen.lock);
        EXPECT_EQ(m_seen.pictures[static_cast<size_t>(channel)], closed.videoFrames) << "channel " << channel;
    }
    EXPECT_GE(m_seen.gpsFrames, 1);
    // The main channel shows the main stream, the other the second stream.
    int width = 0, height = 0;
    ASSERT_EQ(m_core.GetVideoSize(m_group, 0, &width, &height), 0);
    EXPECT_EQ(std::pair(width, height), std::pair(160, 96));
    ASSERT_EQ(m_core.GetVideoSize(m_group, 1, &width, &height), 0);
    EXPECT_EQ(std::pair(width, height), std::pair(80, 48));
}

TEST_F(WuvPlay, AnUnclosedRecordingIsRepairedByItsPlaybackOpenAndPlays)
{
    const wuvfixture::WuvDemoRecording& unclosed = m_written[1];
    ASSERT_FALSE(unclosed.closed);
    const auto closeTime = [&] {
        const std::string bytes = testsupport::ReadFile(unclosed.path);
        int32_t value = 0;
        bytes.copy(reinterpret_cast<char*>(&value), sizeof value, 24 + 1160); // little-endian, as the host
        return value;
    };
    ASSERT_EQ(m_core.SearchFile((m_demo.Folder() + "2024-03-05/").c_str(), kWuv, &m_seen, &Seen::OnGroup), 0);
    ASSERT_EQ(m_seen.groups.size(), 2u);
    EXPECT_EQ(closeTime(), 0) << "searching writes nothing";

    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(m_seen.groups[1]));
    EXPECT_NE(closeTime(), 0);
    std::lock_guard guard(m_seen.lock);
    // The picture the recorder was writing when it stopped may be lost.
    EXPECT_GE(m_seen.pictures[0], unclosed.videoFrames - 1);
    EXPECT_GE(m_seen.pictures[1], unclosed.videoFrames - 1);
}
