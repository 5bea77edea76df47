// Searching folders of .264 recordings: day folders, recording groups with
// their channels, and a demo folder's recordings read back and decoded.

#include "DamagedReading.h"
#include "DaxDemo.h"
#include "DaxTestSupport.h"
#include "MediaCheck.h"
#include "ReadProblems.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <future>
#include <sys/stat.h>
#include <tuple>

namespace fs = std::filesystem;
using namespace daxfixture;
using namespace daxtest;
using testsupport::TempDir;

namespace {

void __stdcall CollectDay(const _tagRecDay* day, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(day->folder);
}

// The distinct problems reported while it lives.
class ReportedProblems
{
public:
    ReportedProblems()
        : m_id(AddReadProblemListener([this](const ReadProblem& problem) {
              std::lock_guard lock(m_lock);
              m_problems.insert({problem.path, problem.error});
          }))
    {
    }
    ~ReportedProblems() { RemoveReadProblemListener(m_id); }
    std::set<std::pair<std::string, int>> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_problems, {});
    }

private:
    std::mutex m_lock;
    std::set<std::pair<std::string, int>> m_problems; // guarded by m_lock
    const int m_id;
};

DemoOptions SmallDemo()
{
    DemoOptions options;
    options.width = 64;
    options.height = 48;
    options.seconds = 2;
    return options;
}

} // namespace

TEST(DaxSearch, DemoFolderGivesItsDaysAndFourChannelGroups)
{
    TempDir dir;
    const std::vector<DemoRecording> written = WriteDemoFolder(dir.Path(), SmallDemo());
    ASSERT_EQ(written.size(), 6u);
    PluginHost host(kPlugin);

    std::vector<std::string> days;
    EXPECT_EQ(host.SearchDay(dir.Folder().c_str(), &days, CollectDay), 0);
    EXPECT_EQ(days, (std::vector<std::string>{dir.Folder() + "2024-03-01/", dir.Folder() + "2024-03-02/"}));

    size_t next = 0;
    for (const std::string& day : days) {
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(host.SearchFile(day.c_str(), &groups, CollectGroup), 0);
        ASSERT_EQ(groups.size(), 3u);
        for (const _tagRecGroup& group : groups) {
            const DemoRecording& recording = written[next++];
            SCOPED_TRACE(recording.path.string());
            const std::string name = recording.path.filename().string();
            EXPECT_EQ(GroupNames(group), std::vector<std::string>(4, name));
            EXPECT_EQ(GroupChannels(group), (std::vector<int>{0, 1, 2, 3}));
            EXPECT_EQ(group.start.wYear, recording.year);
            EXPECT_EQ(group.start.wDay, recording.day);
            EXPECT_EQ(group.start.wHour, recording.hour);
            EXPECT_EQ(group.start.wMinute, recording.minute);
            EXPECT_EQ(group.durationMs, 1960) << "to the last picture";
            EXPECT_EQ(group.alarm, recording.alarm ? 1 : 0);
        }
    }

    _tagTerminalInfo terminal{};
    _tagIOName names{};
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 0);
}

// A recording is what its pictures span, of every channel, whatever its
// header's seconds say: its file information, and the group the search
// lists, run from its first picture to its last.
TEST(DaxSearch, FilesAndGroupsRunFromTheFirstPictureToTheLast)
{
    const int64_t start = RecorderSeconds(2024, 3, 1, 9, 10, 0);
    struct Case
    {
        const char* name;
        int64_t headerStart;  // seconds from `start`
        int64_t headerEnd;
        std::vector<std::pair<int64_t, int64_t>> channels; // first and last picture, ms from `start`
    };
    const Case cases[] = {
        {"pictures end inside the header's last second", 0, 10, {{0, 9960}, {0, 9960}, {0, 9960}, {37, 9963}}},
        {"pre-alarm pictures before the header's start", 0, 6, {{-280, 5962}}},
        {"a channel that ends after the others", 0, 4, {{0, 2000}, {40, 3960}}},
        {"a channel that starts before the others", 1, 4, {{600, 3960}, {1000, 3960}}},
    };
    TempDir dir;
    PluginHost host(kPlugin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaxRecording r;
        r.startSeconds = start + c.headerStart;
        r.endSeconds = start + c.headerEnd;
        r.mediaChannels = static_cast<uint16_t>((1u << c.channels.size()) - 1);
        // Each channel's pictures 40 ms apart from its first to its last, a
        // key frame a second; the channels' frames interleaved in time order.
        for (size_t channel = 0; channel < c.channels.size(); ++channel) {
            const auto [first, last] = c.channels[channel];
            for (int64_t ms = first, k = 0; ms <= last; ms = std::min(ms + 40, ms < last ? last : ms + 40), ++k) {
                r.frames.push_back({k % 25 == 0 ? DaxFrameType::Key : DaxFrameType::Video,
                                    static_cast<int32_t>(channel), (start * 1000 + ms) * 1000, {1}});
            }
        }
        std::stable_sort(r.frames.begin(), r.frames.end(),
                         [](const DaxFrame& a, const DaxFrame& b) { return a.pts < b.pts; });
        const fs::path folder = dir.Path() / std::to_string(&c - cases);
        fs::create_directories(folder);
        const std::string path = (folder / DaxFileName({.year = 2024, .month = 3, .day = 1, .hour = 9, .minute = 10,
                                                        .channelMask = r.mediaChannels}))
                                     .string();
        WriteDaxFile(path, r);

        std::vector<_tagRecGroup> groups;
        host.SearchFile((folder.string() + "/").c_str(), &groups, CollectGroup);
        ASSERT_EQ(groups.size(), 1u);
        ExpectListedAsItsPictures(host, groups[0]);
        const std::optional<PictureSpan> span = GroupPictureSpan(host, groups[0]);
        ASSERT_TRUE(span);
        for (int channel = 0; channel < groups[0].count; ++channel) {
            Reader reader(host, path, channel);
            _tagRecFileInfo info{};
            host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(int64_t{info.beginPts}, span->first);
            EXPECT_EQ(int64_t{info.endPts}, span->last);
            EXPECT_EQ(info.durationMs, (span->last - span->first) / 1000);
        }
    }
}

// Writing the demo recordings again into the same folder never replaces a
// recording that is there: the writer stops at the first one.
TEST(DaxSearch, DemoWriterNeverReplacesARecording)
{
    TempDir dir;
    const std::vector<DemoRecording> written = WriteDemoFolder(dir.Path(), SmallDemo());
    const std::string second = testsupport::ReadFile(written[1].path);
    testsupport::WriteFile(written[0].path, "an operator's file");
    EXPECT_THROW(WriteDemoFolder(dir.Path(), SmallDemo()), std::runtime_error);
    EXPECT_EQ(testsupport::ReadFile(written[0].path), "an operator's file");
    EXPECT_EQ(testsupport::ReadFile(written[1].path), second);
}

TEST(DaxSearch, FilesOfOneStartSecondFormOneGroup)
{
    TempDir dir;
    const std::string folder = dir.Folder();
    // Channels 0 and 1 in files of their own, channels 2 and 3 in one file;
    // a recording a second later; an .mdv file, which the search never lists.
    WriteDaxFile(folder + "R20240301-100000N_025_1.264", KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 0), 1));
    WriteDaxFile(folder + "R20240301-100000N_025_2.264", KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 0), 2));
    WriteDaxFile(folder + "R20240301-100000N_025_C.264",
                 KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 0), 0xC));
    WriteDaxFile(folder + "R20240301-100001A_025_1.264", KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 1), 1));
    WriteDaxFile(folder + "R20240301-100002N_025_1.mdv", KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 2), 1));

    PluginHost host(kPlugin);
    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(host.SearchFile(folder.c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(GroupNames(groups[0]),
              (std::vector<std::string>{"R20240301-100000N_025_1.264", "R20240301-100000N_025_2.264",
                                        "R20240301-100000N_025_C.264", "R20240301-100000N_025_C.264"}));
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups[0].alarm, 0);
    EXPECT_EQ(GroupNames(groups[1]), std::vector<std::string>{"R20240301-100001A_025_1.264"});
    EXPECT_EQ(groups[1].alarm, 1);
    EXPECT_EQ(groups[1].start.wSecond, 1);

    // Named, the .mdv file opens.
    Reader reader(host, folder + "R20240301-100002N_025_1.mdv", 0);
    EXPECT_EQ(reader.openResult, 0);
}

// A recording whose index runs far past the file's first 64 KiB: the search
// lists it with the header's times from the index's head alone, and the
// reader opened for playback knows the whole index, so that a seek finds the
// last key frames.
TEST(DaxSearch, LongIndexIsListedFromItsHeadAndPlayedWhole)
{
    const int64_t start = RecorderSeconds(2024, 3, 1, 10, 0, 0);
    DaxRecording r;
    r.startSeconds = start;
    r.endSeconds = start + 120;
    r.mediaChannels = 1;
    constexpr int kFrames = 3000; // 25 a second
    for (int i = 0; i < kFrames; ++i)
        r.frames.push_back({DaxFrameType::Key, 0, start * 1000000 + i * 40000, {static_cast<uint8_t>(i)}});

    TempDir dir;
    const std::string path = dir.Folder() + "R20240301-100000N_025_1.264";
    WriteDaxFile(path, r);
    PluginHost host(kPlugin);
    std::vector<_tagRecGroup> groups;
    host.SearchFile(dir.Folder().c_str(), &groups, CollectGroup);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].durationMs, (kFrames - 1) * 40);
    EXPECT_EQ(groups[0].start.wHour, 10);

    Reader reader(host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    const int64_t late = start * 1000000 + (kFrames - 10) * 40000;
    EXPECT_EQ(host.SeekIFrame(reader.Handle(), late + 1), 0);
    const auto frame = Next(reader.Handle(), host.ReadFrame);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pts, late);
}

// Something named like a recording that is no file (a FIFO, a folder)
// beside a real one: the folder check and the search end, and the real
// recording is found; opening the FIFO is refused at once.
TEST(DaxSearch, NamesThatAreNoFilesAreSkippedWithoutWaiting)
{
    TempDir dir;
    const std::string folder = dir.Folder();
    ASSERT_EQ(mkfifo((folder + "R20240301-100000N_025_1.264").c_str(), 0600), 0);
    fs::create_directory(folder + "R20240301-100001N_025_1.264");
    WriteDaxFile(folder + "R20240301-100002N_025_1.264", KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 2), 1));

    PluginHost host(kPlugin);
    ReportedProblems problems;
    auto searched = std::async(std::launch::async, [&] {
        _tagTerminalInfo terminal{};
        _tagIOName names{};
        const int checked = host.CheckFolder(folder.c_str(), nullptr, 0, 0, &terminal, &names);
        std::vector<_tagRecGroup> groups;
        host.SearchFile(folder.c_str(), &groups, CollectGroup);
        Reader fifo(host, folder + "R20240301-100000N_025_1.264", 0);
        return std::make_tuple(checked, groups, fifo.openResult);
    });
    ASSERT_EQ(searched.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a FIFO was waited on";
    const auto [checked, groups, fifoOpen] = searched.get();
    EXPECT_EQ(checked, 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupNames(groups[0]), std::vector<std::string>{"R20240301-100002N_025_1.264"});
    EXPECT_EQ(fifoOpen, 1);
    // The user hears which file and why: it cannot be read, and the search
    // left it out (a report without an errno).
    EXPECT_EQ(problems.Take(), (std::set<std::pair<std::string, int>>{{folder + "R20240301-100000N_025_1.264", EINVAL},
                                                                      {folder + "R20240301-100000N_025_1.264", 0}}));
}

// A backslash is an ordinary character of a Linux folder name: such a
// folder is listed, searched and opened as it is named.
TEST(DaxSearch, FoldersWithBackslashesInTheirNamesAreSearched)
{
    TempDir dir;
    const std::string folder = dir.Folder() + "card\\2024/";
    fs::create_directories(folder + "2024-03-01");
    WriteDaxFile(folder + "2024-03-01/R20240301-100000N_025_1.264", KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 0), 1));

    PluginHost host(kPlugin);
    _tagTerminalInfo terminal{};
    _tagIOName names{};
    EXPECT_EQ(host.CheckFolder(folder.c_str(), nullptr, 0, 0, &terminal, &names), 0);
    std::vector<std::string> days;
    EXPECT_EQ(host.SearchDay(folder.c_str(), &days, CollectDay), 0);
    ASSERT_EQ(days, std::vector<std::string>{folder + "2024-03-01/"});
    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(host.SearchFile(days[0].c_str(), &groups, CollectGroup), 0);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::string(groups[0].path[0]), days[0] + "R20240301-100000N_025_1.264");
}

// Folders that cannot be listed and paths that do not fit are left out of
// the results as before, and the user hears which and why.
TEST(DaxSearch, WhatCannotBeReadIsReportedWithItsReason)
{
    TempDir dir;
    PluginHost host(kPlugin);
    ReportedProblems problems;
    std::vector<_tagRecGroup> groups;
    _tagTerminalInfo terminal{};
    _tagIOName names{};

    const std::string missing = dir.Folder() + "missing/";
    EXPECT_EQ(host.SearchFile(missing.c_str(), &groups, CollectGroup), 0);
    EXPECT_EQ(host.CheckFolder(missing.c_str(), nullptr, 0, 0, &terminal, &names), 1);
    EXPECT_EQ(problems.Take(), (std::set<std::pair<std::string, int>>{{missing, ENOENT}}));

    // A recording whose path is 260 bytes or more, in a folder that fits;
    // and a folder that does not fit at all.
    const std::string name = "R20240301-100000N_025_1.264";
    const std::string deep = dir.Folder() + std::string(259 - dir.Folder().size() - name.size(), 'd') + "/";
    fs::create_directories(deep);
    WriteDaxFile(deep + name, KeyFrames(RecorderSeconds(2024, 3, 1, 10, 0, 0), 1));
    ASSERT_GE((deep + name).size(), 260u);
    EXPECT_EQ(host.CheckFolder(deep.c_str(), nullptr, 0, 0, &terminal, &names), 1);
    EXPECT_EQ(host.SearchFile(deep.c_str(), &groups, CollectGroup), 0);
    const std::string deeper = deep + std::string(30, 'e') + "/";
    fs::create_directories(deeper);
    EXPECT_EQ(host.CheckFolder(deeper.c_str(), nullptr, 0, 0, &terminal, &names), 1);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(problems.Take(),
              (std::set<std::pair<std::string, int>>{{deep + name, ENAMETOOLONG}, {deeper, ENAMETOOLONG}}));

    if (geteuid() != 0) {
        // Root reads whatever the permissions say.
        const std::string locked = dir.Folder() + "locked/";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(host.SearchFile(locked.c_str(), &groups, CollectGroup), 0);
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_EQ(problems.Take(), (std::set<std::pair<std::string, int>>{{locked, EACCES}}));
    }
}

TEST(DaxSearch, DemoRecordingPlaysBackItsVideoSoundAndTrack)
{
    TempDir dir;
    DemoOptions options = SmallDemo();
    options.days = 1;
    options.recordingsPerDay = 1;
    const DemoRecording written = WriteDemoFolder(dir.Path(), options).front();
    PluginHost host(kPlugin);
    for (int channel : {0, 3}) {
        SCOPED_TRACE(channel);
        Reader reader(host, written.path.string(), channel);
        ASSERT_EQ(reader.openResult, 0);
        int audioCodec = 0;
        host.GetWaveFormat(reader.Handle(), nullptr, nullptr, &audioCodec, nullptr);
        EXPECT_EQ(audioCodec, AUDIO_CODEC_G711_ALAW);
        ASSERT_EQ(host.SeekBegin(reader.Handle()), 0);

        std::vector<testkit::MediaFrame> video;
        int sound = 0;
        std::vector<GpsBlock> gps;
        std::vector<_tagGSensorInfo> sensors;
        for (const Frame& frame : ReadAll(host, reader.Handle())) {
            EXPECT_GE(frame.pts, written.beginPts);
            if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO) {
                video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
            } else if (frame.type == REC_FRAME_AUDIO) {
                ++sound;
            } else if (frame.data[0] == INFO_FLAG_GPS) {
                gps.push_back(ReadGpsBlock(frame.data));
            } else {
                sensors.push_back(ReadSensorBlock(frame.data));
            }
        }
        ASSERT_EQ(static_cast<int>(video.size()), written.videoFrames);
        EXPECT_TRUE(video.front().key);
        EXPECT_EQ(sound, channel == options.soundChannel ? written.soundFrames : 0);

        const auto pictures = testkit::DecodeVideo(testkit::VideoCodec::H264, video);
        EXPECT_EQ(static_cast<int>(pictures.size()), written.videoFrames);
        EXPECT_EQ(pictures.front().width, 64);

        ASSERT_EQ(gps.size(), written.gps.size());
        ASSERT_EQ(sensors.size(), written.sensors.size());
        for (size_t i = 0; i < gps.size(); ++i) {
            EXPECT_NEAR(gps[i].latitude, written.gps[i].latitude, 2e-7);
            EXPECT_NEAR(gps[i].longitude, written.gps[i].longitude, 2e-7);
            EXPECT_EQ(gps[i].speed, written.gps[i].speedHundredths);
            EXPECT_EQ(gps[i].course, written.gps[i].courseHundredths / 100);
            EXPECT_EQ(sensors[i].x, written.sensors[i].x);
            EXPECT_EQ(sensors[i].z, -written.sensors[i].z);
        }
    }
}
