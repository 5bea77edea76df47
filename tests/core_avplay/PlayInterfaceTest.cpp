// The playback interface end to end, through libtalvore.so's exports only:
// demo recordings of the real .264 plug-in checked, searched, opened,
// played to the end, sought, stepped and captured; locked recordings, text
// forms and bad handles and channels through the test plug-in.

#include "CoreCopy.h"
#include "DaxDemo.h"
#include "FakeRecording.h"
#include "GroupPlay.h"
#include "PlaySeen.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace avplaytest;

namespace {

constexpr char kDax[] = "libmerrow_dax.so";
constexpr char kFake[] = "libmerrow_fake.so";

// Two days of two 2-second recordings of three channels, read by the real
// plug-in through a copy of the core.
class DemoPlay : public ::testing::Test
{
protected:
    static daxfixture::DemoOptions Options()
    {
        return {.days = 2, .recordingsPerDay = 2, .seconds = 2, .channels = 3, .width = 160, .height = 96};
    }

    DemoPlay() : m_core({{"avfile_dax", kDax, DAX_PLUGIN}})
    {
        m_written = daxfixture::WriteDemoFolder(m_demo.Path(), Options());
    }
    ~DemoPlay() override
    {
        if (m_group != nullptr) m_core.CloseFile(m_group);
        for (HWND wnd : m_windows) UnregisterWindow(wnd);
    }

    // Searches the folder and opens its first recording group with every
    // callback observed.
    void OpenFirstGroup()
    {
        char plugin[MAX_PATH] = {};
        _tagTerminalInfo terminal{};
        _tagIOName ioName{};
        ASSERT_EQ(m_core.CheckFolder(m_demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
        ASSERT_STREQ(plugin, kDax);
        const std::string firstDay = m_demo.Folder() + "2024-03-01/";
        ASSERT_EQ(m_core.SearchFile(firstDay.c_str(), plugin, &m_seen, &Seen::OnGroup), 0);
        ASSERT_FALSE(m_seen.groups.empty());
        const _tagRecGroup& group = m_seen.groups.front();
        for (int i = 0; i < group.count; ++i) {
            m_windows.push_back(RegisterWindow(nullptr, {}));
            SetWindowClientSize(m_windows.back(), 160, 96);
        }
        ASSERT_EQ(m_core.OpenFile(plugin, group.path, group.channel, m_windows.data(), group.count, nullptr, 0, 0,
                                  &m_group),
                  0);
        ASSERT_NE(m_group, nullptr);
        EXPECT_EQ(m_core.SetDecCallBack(m_group, &m_seen, &Seen::OnPicture), 0);
        EXPECT_EQ(m_core.SetDisplayCallBack(m_group, &m_seen, &Seen::OnDrawn), 0);
        EXPECT_EQ(m_core.SetBFrameCallBack(m_group, &m_seen, &Seen::OnInfo), 0);
        EXPECT_EQ(m_core.SetEndCallBack(m_group, &m_seen, &Seen::OnEnd), 0);
    }

    int PlayTime()
    {
        int ms = -1;
        m_core.GetPlayTime(m_group, &ms);
        return ms;
    }

    CoreCopy m_core;
    testsupport::TempDir m_demo;
    std::vector<daxfixture::DemoRecording> m_written;
    Seen m_seen;
    std::vector<HWND> m_windows;
    CMulPlay* m_group = nullptr;
};

TEST_F(DemoPlay, FolderIsCheckedAndSearchedByDayGroupAndEvent)
{
    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(m_core.CheckFolder(m_demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
    EXPECT_STREQ(plugin, kDax);

    ASSERT_EQ(m_core.SearchDay(m_demo.Folder().c_str(), plugin, &m_seen, &Seen::OnDay), 0);
    ASSERT_EQ(m_seen.days.size(), 2u);
    EXPECT_EQ((std::vector<int>{m_seen.days[0].day, m_seen.days[1].day}), (std::vector<int>{1, 2}));
    EXPECT_EQ(int{m_seen.days[0].month}, 3);

    // The recordings are searched day by day, as the days were found.
    for (const _tagRecDay& day : m_seen.days)
        ASSERT_EQ(m_core.SearchFile(day.folder, plugin, &m_seen, &Seen::OnGroup), 0);
    ASSERT_EQ(m_seen.groups.size(), m_written.size());
    for (size_t i = 0; i < m_written.size(); ++i) {
        const _tagRecGroup& group = m_seen.groups[i];
        EXPECT_EQ(int{group.count}, 3);
        EXPECT_EQ(fs::path(group.path[0]).filename(), m_written[i].path.filename());
        EXPECT_EQ(group.start.wHour * 3600 + group.start.wMinute * 60 + group.start.wSecond,
                  m_written[i].hour * 3600 + m_written[i].minute * 60 + m_written[i].second);
        EXPECT_EQ(group.alarm != 0, m_written[i].alarm) << "group " << i;
    }
    m_seen.groups.clear();
    ASSERT_EQ(m_core.SearchAlarmFile(-1, m_seen.days[0].folder, plugin, &m_seen, &Seen::OnGroup), 0);
    EXPECT_EQ(m_seen.groups.size(), 2u);

    // The format keeps no event list: the search answers and reports none.
    EXPECT_EQ(m_core.SearchEvent(m_seen.days[0].folder, plugin, &m_seen, &Seen::OnEvent), 0);
    EXPECT_TRUE(m_seen.events.empty());

    EXPECT_EQ(m_core.SearchDay(m_demo.Folder().c_str(), "libmerrow_none.so", &m_seen, &Seen::OnDay), 1);
    EXPECT_EQ(m_core.CheckFolder((m_demo.Folder() + "missing/").c_str(), nullptr, 0, 0, plugin, &terminal, &ioName),
              1);
}

TEST_F(DemoPlay, GroupPlaysToTheEndWithEveryPictureAndGpsPointThenCaptures)
{
    ASSERT_NO_FATAL_FAILURE(OpenFirstGroup());
    const daxfixture::DemoRecording& first = m_written.front();
    _tagRecFileInfo info{};
    ASSERT_EQ(m_core.GetFileInfo(m_group, &info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, first.beginPts);
    EXPECT_EQ(int{info.durationMs}, 1960) << "from the first picture to the last";

    ASSERT_EQ(m_core.PlaySound(m_group, 0), 0);
    ASSERT_EQ(m_core.SetPlayRate(m_group, -1), 0); // half speed: every picture in time on a busy machine
    ASSERT_EQ(m_core.Play(m_group), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.Get(&Seen::ends) > 0; }));
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<int64_t> pictures = m_seen.PicturesOf(channel);
        EXPECT_EQ(static_cast<int>(pictures.size()), first.videoFrames) << "channel " << channel;
        EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
        EXPECT_GT(m_seen.Get(&Seen::drawn)[static_cast<size_t>(channel)], 0) << "channel " << channel;
    }
    // The group counts its start as reported: the reading at the start is not
    // handed on, every later one is, the G-sensor frames written at the same
    // times as the GPS ones included.
    EXPECT_EQ(m_seen.Get(&Seen::gpsFrames), static_cast<int>(first.gps.size()) - 1);
    EXPECT_EQ(m_seen.Get(&Seen::sensorFrames), static_cast<int>(first.sensors.size()) - 1);
    EXPECT_EQ(m_core.IsPause(m_group), 0);
    EXPECT_EQ(m_core.Stop(m_group), 0);

    int width = 0, height = 0;
    ASSERT_EQ(m_core.GetVideoSize(m_group, 2, &width, &height), 0);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 96);
    for (int channel = 0; channel < 3; ++channel) {
        const std::string bmp = m_demo.Folder() + "ch" + std::to_string(channel) + ".bmp";
        const std::string jpeg = m_demo.Folder() + "ch" + std::to_string(channel) + ".jpg";
        ASSERT_EQ(m_core.CaptureBMP(m_group, channel, bmp.c_str()), 0);
        ASSERT_EQ(m_core.CaptureJPEG(m_group, channel, jpeg.c_str()), 0);
        EXPECT_EQ(testsupport::ReadFile(bmp).substr(0, 2), "BM");
        EXPECT_EQ(testsupport::ReadFile(jpeg).substr(0, 2), "\xFF\xD8");
    }
    EXPECT_EQ(m_core.CaptureBMP(m_group, 0, (m_demo.Folder() + "none/x.bmp").c_str()), 1);
    EXPECT_EQ(m_core.CloseFile(m_group), 0);
    m_group = nullptr;
}

TEST_F(DemoPlay, SeekAndStepShowThePicturesAsked)
{
    ASSERT_NO_FATAL_FAILURE(OpenFirstGroup());
    const int64_t begin = m_written.front().beginPts;
    ASSERT_EQ(m_core.Play(m_group), 0);
    ASSERT_EQ(m_core.Pause(m_group, 1), 0);
    EXPECT_EQ(m_core.IsPause(m_group), 1);
    // Paused, the channels still show the pictures due at the clock, up to
    // 50 ms past it; a frame step holds them, so that from here on only the
    // seek and the steps show pictures.
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 0, 0), 1);

    m_seen.ClearPictures();
    ASSERT_EQ(m_core.SetPlayTime(m_group, 1000), 0);
    EXPECT_EQ(PlayTime(), 1000);
    // The demo's key frames come every 20 pictures (800 ms): the seek shows
    // the key frame at or before the time asked.
    ASSERT_TRUE(WaitFor([&] { return !m_seen.PicturesOf(0).empty(); }));
    const int64_t shown = m_seen.PicturesOf(0).back();
    EXPECT_LE(shown, begin + 1000000);
    EXPECT_GT(shown, begin + 1000000 - 800000 - 1);

    // Playback goes on from the key frame shown: the first step shows it
    // again, the next the picture after it. Each step draws its picture
    // during the call, however soon after the last one it comes: nothing
    // newer follows to be drawn in its place.
    m_seen.ClearPictures();
    const int drawnBefore = m_seen.Get(&Seen::drawn)[0];
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 0, 0), 1) << "a step answers 1";
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 0, 0), 1);
    EXPECT_EQ(m_seen.PicturesOf(0), (std::vector<int64_t>{shown, shown + 40000}));
    EXPECT_EQ(m_seen.Get(&Seen::drawn)[0] - drawnBefore, 2);
    EXPECT_EQ(PlayTime(), static_cast<int>((shown + 40000 - begin) / 1000));

    m_seen.ClearPictures();
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 0, 1), 1);
    EXPECT_EQ(m_seen.PicturesOf(0), std::vector<int64_t>{shown + 800000}) << "the next key frame";

    // The .264 plug-in has no step back by key frames of its own: the step
    // seeks to the key frame before the picture shown, and the clock follows.
    m_seen.ClearPictures();
    EXPECT_EQ(m_core.PlayOneFrame(m_group, 1, 0), 1);
    EXPECT_EQ(m_seen.PicturesOf(0), std::vector<int64_t>{shown}) << "the key frame before";
    EXPECT_EQ(PlayTime(), static_cast<int>((shown - begin) / 1000));

    // Back to the start and on to the end from there.
    ASSERT_EQ(m_core.SetPlayTime(m_group, 0), 0);
    EXPECT_EQ(PlayTime(), 0);
    ASSERT_EQ(m_core.Pause(m_group, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.Get(&Seen::ends) > 0; }));
    EXPECT_GE(PlayTime(), 1900);
}

// A temporary program folder with the test plug-in only.
TEST_F(DemoPlay, UnInitializeClosesTheConversionsAndSeparationsLeftOpen)
{
    char files[2][MAX_PATH] = {};
    int channels[2] = {0, 1};
    for (auto& file : files) std::strcpy(file, m_written.front().path.c_str());
    CAVConvert* running = nullptr;
    CAVConvert* opened = nullptr;
    CGPSDataSeparation* separation = nullptr;
    ASSERT_EQ(m_core.OpenConvert(kDax, files, channels, 2, 1, 0, nullptr, 0, nullptr, nullptr, &running), 0);
    const std::string out = m_demo.Folder() + "left.mp4";
    ASSERT_EQ(m_core.StartConvert(running, 0, 2000, out.c_str(), 40), 0);
    ASSERT_EQ(m_core.OpenConvert(kDax, files, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr, &opened), 0);
    ASSERT_EQ(m_core.OpenGPSDataSeparation(kDax, files[0], 0, nullptr, &separation), 0);
    ASSERT_EQ(m_core.StartSeparation(separation), 0);

    EXPECT_EQ(m_core.UnInitialize(), 0);
    EXPECT_EQ(m_core.CloseConvert(running), 1);
    EXPECT_EQ(m_core.CloseConvert(opened), 1);
    EXPECT_EQ(m_core.CloseSeparation(separation), 1);
    EXPECT_EQ(m_core.Initialize(), 0);
}

class FakePlay : public ::testing::Test
{
protected:
    FakePlay() : m_core({{"avfile_fake", kFake, FAKE_PLUGIN}}) {}

    std::string Write(int channel, uint32_t flags)
    {
        fakeformat::FakeRecording r;
        r.flags = flags;
        r.durationMs = 1000;
        r.beginPts = 5000000;
        r.endPts = 5960000;
        r.start = SYSTEMTIME{2019, 3, 4, 7, 8, 5, 9, 0};
        const std::string path = m_files.Folder() + fakeformat::FakeFileName(channel, 2019, 3, 7, 8, 5, 9);
        testsupport::WriteFile(path, fakeformat::EncodeFakeRecording(r));
        return path;
    }

    CoreCopy m_core;
    testsupport::TempDir m_files;
};

TEST_F(FakePlay, LockedRecordingAnswersTwoAndLeavesNoHandle)
{
    char files[2][MAX_PATH] = {};
    std::strcpy(files[0], Write(0, 0).c_str());
    std::strcpy(files[1], Write(1, fakeformat::kFlagLocked).c_str());
    CMulPlay* group = nullptr;
    EXPECT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 2, nullptr, 0, 1, &group), 2);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(m_core.OpenFile(nullptr, files + 1, nullptr, nullptr, 1, nullptr, 0, 1, &group), 2)
        << "every plug-in tried";
    EXPECT_EQ(group, nullptr);
}

TEST_F(FakePlay, ChannelsWhoseFilesDoNotOpenAreLeftOutAndTold)
{
    // The first channel's file opens; the others name a dangling link and a
    // link that leads round in a loop.
    _tagRecGroup group{};
    std::strcpy(group.path[0], Write(0, 0).c_str());
    const std::string dangling = m_files.Folder() + fakeformat::FakeFileName(1, 2019, 3, 7, 8, 5, 9);
    const std::string loop = m_files.Folder() + fakeformat::FakeFileName(2, 2019, 3, 7, 8, 5, 9);
    std::filesystem::create_symlink(m_files.Folder() + "gone", dangling);
    std::filesystem::create_symlink(loop, loop);
    std::strcpy(group.path[1], dangling.c_str());
    std::strcpy(group.path[2], loop.c_str());
    group.channel[1] = 1;
    group.channel[2] = 2;
    group.count = 3;
    testsupport::ReportedProblems problems;

    // The group opens and plays to its end with the channel that opened.
    const GroupPlayed played = PlayGroup(m_core, kFake, group, 64, 48);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.info.durationMs, 1000);
    std::set<std::pair<std::string, int>> told;
    for (const ReadProblem& problem : problems.Take()) {
        EXPECT_EQ(problem.kind, ReadProblemKind::Unreadable);
        told.insert({problem.path, problem.error});
    }
    EXPECT_EQ(told, (std::set<std::pair<std::string, int>>{{dangling, ENOENT}, {loop, ELOOP}}));

    // No channel opens: the group fails.
    CMulPlay* none = nullptr;
    EXPECT_EQ(m_core.OpenFile(kFake, group.path + 1, nullptr, nullptr, 2, nullptr, 0, 0, &none), 1);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FakePlay, TextFormOpensTheSameGroupAndRefusesListsThatDoNotFit)
{
    const std::string a = Write(0, 0), b = Write(1, 0);
    CMulPlay* group = nullptr;
    ASSERT_EQ(m_core.OpenFileEx(kFake, (a + ";" + b).c_str(), "0;1", "0;0", 2, &group), 0);
    char text[AVPLAY_FILEINFO_TEXT_BYTES];
    ASSERT_EQ(m_core.GetFileInfoEx(group, text), 0);
    EXPECT_STREQ(text, "201937859,1000,0,0,5000000,6000000");
    int width = -1, height = -1;
    EXPECT_EQ(m_core.GetVideoSize(group, 1, &width, &height), 0);
    EXPECT_EQ(m_core.CloseFile(group), 0);

    const std::string tooLong(MAX_PATH, 'x');
    struct Case
    {
        const char* files;
        const char* subs;
        const char* wnds;
        int count;
    };
    const std::string two = a + ";" + b;
    for (const Case& c : {Case{two.c_str(), "0", "0;0", 2}, Case{two.c_str(), "0;1", "0;0", 3},
                          Case{two.c_str(), "0;1", "0;0", 0}, Case{two.c_str(), "0;1", "0;0", 17},
                          Case{tooLong.c_str(), "0", "0", 1}, Case{a.c_str(), "0", "window", 1},
                          Case{nullptr, "0", "0", 1}, Case{a.c_str(), "0", nullptr, 1}}) {
        group = nullptr;
        EXPECT_EQ(m_core.OpenFileEx(kFake, c.files, c.subs, c.wnds, c.count, &group), 1)
            << (c.files != nullptr ? c.files : "(null)") << " / " << c.count;
        EXPECT_EQ(group, nullptr);
    }
}

TEST_F(FakePlay, BadHandlesAndChannelsAnswerOne)
{
    char files[2][MAX_PATH] = {};
    std::strcpy(files[0], Write(0, 0).c_str());
    std::strcpy(files[1], Write(1, 0).c_str());
    CMulPlay* group = nullptr;
    EXPECT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 0, nullptr, 0, 0, &group), 1);
    EXPECT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 21, nullptr, 0, 0, &group), 1);
    EXPECT_EQ(group, nullptr);
    ASSERT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 2, nullptr, 0, 0, &group), 0);

    CMulPlay* closed = nullptr;
    ASSERT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 1, nullptr, 0, 0, &closed), 0);
    ASSERT_EQ(m_core.CloseFile(closed), 0);
    int ms = 0;
    _tagRecFileInfo info{};
    for (CMulPlay* bad : {static_cast<CMulPlay*>(nullptr), closed}) {
        EXPECT_EQ(m_core.Play(bad), 1);
        EXPECT_EQ(m_core.Stop(bad), 1);
        EXPECT_EQ(m_core.GetPlayTime(bad, &ms), 1);
        EXPECT_EQ(m_core.GetFileInfo(bad, &info), 1);
        EXPECT_EQ(m_core.SetEndCallBack(bad, nullptr, nullptr), 1);
        EXPECT_EQ(m_core.ShowOSDText(bad, -1, 0, "x", 0, 0, 0, 0), 1);
        EXPECT_EQ(m_core.CloseFile(bad), 1);
        EXPECT_EQ(m_core.IsPause(bad), 0);
        EXPECT_EQ(m_core.SetMinPlayRate(bad, 0), 1);
    }

    char bmp[MAX_PATH];
    std::snprintf(bmp, sizeof bmp, "%sx.bmp", m_files.Folder().c_str());
    uint8_t gps[44];
    for (int channel : {-2, -1, 2, 19, 20, 1000}) {
        EXPECT_EQ(m_core.SetMirrorMode(group, channel, 1), 1) << channel;
        EXPECT_EQ(m_core.SetZoom(group, channel, 500, 500, 200), 1) << channel;
        EXPECT_EQ(m_core.CaptureBMP(group, channel, bmp), 1) << channel;
        EXPECT_EQ(m_core.ReadFirstGPSInfo(group, channel, 10, gps), 1) << channel;
        EXPECT_EQ(m_core.SetSplitScreenSound(group, channel, 1), 1) << channel;
        EXPECT_EQ(m_core.PlaySound(group, channel), 1) << channel;
    }
    EXPECT_EQ(m_core.SetMirrorMode(group, 1, 1), 0);
    EXPECT_EQ(m_core.ShowOSDText(group, -1, 0, "every channel", 0, 0, 0, 0), 0);
    EXPECT_EQ(m_core.ShowOSDText(group, 2, 0, "empty slot", 0, 0, 0, 0), 1);

    // Video size: an empty slot answers 0 and leaves the outputs alone.
    int width = 7, height = 7;
    EXPECT_EQ(m_core.GetVideoSize(group, 5, &width, &height), 0);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(m_core.GetVideoSize(group, 20, &width, &height), 1);
    EXPECT_EQ(m_core.GetVideoSize(group, -1, &width, &height), 1);

    EXPECT_EQ(m_core.PlayOneByOne(0), 1);
    EXPECT_EQ(m_core.PlayOneByOne(5), 0);
    EXPECT_EQ(m_core.SetMinPlayRate(group, 3), 1);
    EXPECT_EQ(m_core.CloseFile(group), 0);
}

TEST_F(FakePlay, UnInitializeClosesTheGroupsLeftOpen)
{
    char files[1][MAX_PATH] = {};
    std::strcpy(files[0], Write(0, 0).c_str());
    CMulPlay* group = nullptr;
    ASSERT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 1, nullptr, 0, 0, &group), 0);
    ASSERT_EQ(m_core.Play(group), 0);
    EXPECT_EQ(m_core.UnInitialize(), 0);
    EXPECT_EQ(m_core.Play(group), 1);
    EXPECT_EQ(m_core.CloseFile(group), 1);
    EXPECT_EQ(m_core.Initialize(), 0);
    EXPECT_EQ(m_core.OpenFile(kFake, files, nullptr, nullptr, 1, nullptr, 0, 0, &group), 0) << "loaded again";
    EXPECT_EQ(m_core.CloseFile(group), 0);
}

} // namespace
