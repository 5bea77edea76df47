// Searching folders of .grec recordings: day folders, groups of channel
// files by start time, the folder check with the recorder's texts, and a
// demo group read back and decoded.

#include "MediaCheck.h"
#include "OutFile.h"
#include "QorDemo.h"
#include "QorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace qorfixture;
using namespace qortest;
using testsupport::TempDir;

namespace {

// SearchDay's callback. The user pointer must be the std::vector<std::string> that the test passes
// in. Each reported day's folder is appended in the order the plug-in reports it.
void __stdcall CollectDay(const _tagRecDay* day, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(day->folder);
}

// Every name carries the date 2024-03-05, so files differ only in time, channel and alarm
// character. A name's channel 1 shows up as channel 0 in a group, as the checks below on channels
// 3, 1, 2 and 4 show.
std::string Name(int channel, int hour, int minute, int second, char alarm = '0')
{
    QorName name;
    name.year = 2024;
    name.month = 3;
    name.day = 5;
    name.hour = hour;
    name.minute = minute;
    name.second = second;
    name.channel = channel;
    name.alarm = alarm;
    return QorFileName(name);
}

// A recording whose header leaves the start to the name.
void WriteRecording(const std::string& path, int seconds = 2)
{
    QorRecording r;
    r.header.hour = 24;
    // One key frame per second, 25 ticks apart. TickPts counts 40 ms ticks, so second 1 lies 1 000
    // 000 µs after kBegin. With seconds = 5 the last key frame lies 4 s after the first.
    for (int second = 0; second < seconds; ++second)
        r.chunks.push_back({QorChunkKind::Key, '0', TickPts(second * 25), {1}});
    WriteQorFile(path, r);
}

} // namespace

TEST(QorSearch, ChannelFilesStartingTogetherFormOneGroup)
{
    TempDir dir;
    // The folder's name matches the date in the file names, and SearchDay must report exactly this
    // folder.
    const std::string day = dir.Folder() + "2024-03-05/";
    fs::create_directories(day);
    // Three channels at 10:00:00, channel 4 three seconds late, channel 1
    // again at the same second (a second group), an alarm recording at
    // 10:05:00; files that are no recordings.
    for (int channel : {3, 1, 2})
        WriteRecording(day + Name(channel, 10, 0, 0));
    // This file starts three seconds after the others, yet it still joins their group (groups[0]
    // below). Its five seconds make that group 4000 ms long.
    WriteRecording(day + Name(4, 10, 0, 3), 5);
    // Only the leading letter differs from channel 1's 10:00:00 file. The search puts it in a
    // group of its own, listed last.
    WriteRecording(day + Name(1, 10, 0, 0).replace(0, 1, "B"));
    // An alarm character other than '0' gives its group alarm 1.
    WriteRecording(day + Name(1, 10, 5, 0, '2'));
    // 10240 bytes is one byte short of the smallest recording, so this channel-2 file is dropped
    // despite its valid name. That leaves the 10:05:00 group with channel 1 only.
    testkit::WriteFileBytes(day + Name(2, 10, 5, 0), Bytes(10240, 0));
    // The name stops after the time, so even 20000 bytes do not make this file a recording.
    testsupport::WriteFile(day + "A-240305-100500.grec", std::string(20000, 'x'));

    PluginHost host(kPlugin);
    std::vector<std::string> days;
    EXPECT_EQ(host.SearchDay(dir.Folder().c_str(), &days, CollectDay), 0);
    EXPECT_EQ(days, std::vector<std::string>{day});

    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(host.SearchFile(day.c_str(), &groups, CollectGroup), 0);
    // The groups come as the 10:00:00 'A' group, then the 10:05:00 alarm group, then the 'B' file.
    ASSERT_EQ(groups.size(), 3u);
    // Files within a group are listed by channel, not in the 3, 1, 2 order they were written.
    EXPECT_EQ(GroupNames(groups[0]), (std::vector<std::string>{Name(1, 10, 0, 0), Name(2, 10, 0, 0),
                                                               Name(3, 10, 0, 0), Name(4, 10, 0, 3)}));
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups[0].start.wHour, 10);
    EXPECT_EQ(groups[0].start.wSecond, 0);
    // As long as its longest file, as the player plays the group.
    EXPECT_EQ(groups[0].durationMs, 4000);
    EXPECT_EQ(groups[0].alarm, 0);
    EXPECT_EQ(GroupNames(groups[1]), std::vector<std::string>{Name(1, 10, 5, 0, '2')});
    EXPECT_EQ(groups[1].alarm, 1);
    EXPECT_EQ(GroupNames(groups[2]), std::vector<std::string>{Name(1, 10, 0, 0).replace(0, 1, "B")});

    _tagTerminalInfo terminal{};
    _tagIOName names{};
    // CheckFolder answers 0 for a folder that exists and 1 for one that does not. The null and
    // zero arguments are not needed for this check.
    EXPECT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 0);
    EXPECT_EQ(host.CheckFolder((dir.Folder() + "none/").c_str(), nullptr, 0, 0, &terminal, &names), 1);
}

TEST(QorSearch, DemoGroupPlaysBackItsVideoSoundAndTrack)
{
    TempDir dir;
    QorDemoOptions options;
    options.channels = 2;
    options.seconds = 3;
    options.width = 160;
    options.height = 96;
    const std::vector<QorDemoFile> written = WriteQorDemo(dir.Path(), options);
    ASSERT_EQ(written.size(), 2u);
    PluginHost host(kPlugin);

    _tagTerminalInfo terminal{};
    _tagIOName names{};
    ASSERT_EQ(host.CheckFolder(dir.Folder().c_str(), nullptr, 0, 0, &terminal, &names), 0);
    // Entry 2 of the terminal texts must come back from the demo's folder as this exact text.
    EXPECT_STREQ(terminal.text[2], "B-QR 4471");
    std::vector<_tagRecGroup> groups;
    host.SearchFile((dir.Folder() + "2024-03-05/").c_str(), &groups, CollectGroup);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    // The duration runs from the first key frame to the last picture, so it stays short of
    // options.seconds.
    EXPECT_EQ(groups[0].durationMs, 2960);

    for (const QorDemoFile& file : written) {
        SCOPED_TRACE(file.path.string());
        Reader reader(host, file.path.string(), file.channel);
        ASSERT_EQ(reader.openResult, 0);
        int audioCodec = 0;
        WAVEFORMATEX format{};
        // The arguments passed as null are not asked for. The codec and the sample format are
        // checked below.
        host.GetWaveFormat(reader.Handle(), &format, nullptr, &audioCodec, nullptr);
        EXPECT_EQ(audioCodec, file.channel == 0 ? AUDIO_CODEC_AAC : AUDIO_CODEC_DEFAULT);

        std::vector<testkit::MediaFrame> video, sound;
        std::vector<GpsBlock> gps;
        std::vector<_tagGSensorInfo> sensors;
        for (const Frame& frame : ReadAll(host, reader.Handle())) {
            EXPECT_GE(frame.pts, file.beginPts);
            // A video piece read alone comes back empty, and its frame is delivered whole later.
            // Skipping empty reads makes the count match file.videoFrames.
            if ((frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO) && !frame.data.empty()) {
                video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
            } else if (frame.type == REC_FRAME_AUDIO) {
                sound.push_back({frame.data, true, frame.pts});
            } else if (frame.type == REC_FRAME_INFO) {
                // Each 72-byte information record holds a GPS block from its start and a sensor
                // block from byte 48.
                ASSERT_EQ(frame.data.size(), 72u);
                gps.push_back(ReadGpsBlock(frame.data));
                sensors.push_back(ReadSensorBlock(frame.data, 48));
            }
        }
        ASSERT_EQ(static_cast<int>(video.size()), file.videoFrames);
        // The H.264 decoder needs a key frame first, or it yields no pictures.
        EXPECT_TRUE(video.front().key);
        const auto pictures = testkit::DecodeVideo(testkit::VideoCodec::H264, video);
        EXPECT_EQ(static_cast<int>(pictures.size()), file.videoFrames);
        EXPECT_EQ(pictures.front().width, 160);
        EXPECT_EQ(static_cast<int>(sound.size()), file.soundFrames);
        // Only channel 0 carries AAC sound, so only its sound is decoded.
        if (file.channel == 0) {
            testkit::SoundOptions aac;
            aac.codec = testkit::SoundCodec::Aac;
            aac.sampleRate = static_cast<int>(format.nSamplesPerSec);
            aac.channels = format.nChannels;
            EXPECT_GT(testkit::DecodeSound(aac, sound).size(), 0u);
        }
        ASSERT_EQ(gps.size(), file.gps.size());
        for (size_t i = 0; i < gps.size(); ++i) {
            EXPECT_EQ(gps[i].valid, 1);
            EXPECT_NEAR(gps[i].latitude, file.gps[i].latitude, 2e-7);
            EXPECT_NEAR(gps[i].longitude, file.gps[i].longitude, 2e-7);
            // The reader reports the speed as 100 times the demo's value.
            EXPECT_EQ(gps[i].speed, file.gps[i].speed * 100);
            EXPECT_EQ(gps[i].course, file.gps[i].course);
            EXPECT_EQ(sensors[i].x, file.sensors[i].x);
            EXPECT_EQ(sensors[i].z, file.sensors[i].z);
            EXPECT_EQ(sensors[i].unit, file.sensors[i].unit);
        }
    }
}
