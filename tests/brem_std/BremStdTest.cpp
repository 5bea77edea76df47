// The recorder-disk plug-in through its exports over disk images listed as
// drives: choosing the disk, the virtual day folders and recording groups,
// opening and reading recordings with their information frames, seeks and
// key-frame steps, password-locked channels and damaged disks.

#include "BremStdTestSupport.h"
#include "DiskSettingsFile.h"
#include "LittleEndian.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace bremstdtest;
using testsupport::TempDir;

namespace {

constexpr int kSeconds = 8;

uint32_t Day2()
{
    return static_cast<uint32_t>(DiskSeconds(2024, 3, 2, 8));
}

int64_t Pts(uint32_t second, double after = 0)
{
    return int64_t{second} * kSecond + static_cast<int64_t>(after * kSecond);
}

const GpsRecordValues kFix{};

// Unit 0: 8 s of channels 0 and 1 on day 1, sound and information records
// on channel 0 (GPS each second, one G-sensor and one status record, a fix
// letter 'V' and a record cut short), one on channel 1. Unit 1: 10 s of
// channel 0 on day 2 with an event of kind 2 in its middle.
MediaPart Recorder()
{
    MediaPart media;
    Unit first;
    first.vehicleId = "VIN-0123456789";
    first.vehicleNum = "PLATE-42";
    first.frames = Frames().Record(Day1(), kSeconds, 0x3, 0x1);
    for (int s = 0; s < kSeconds; ++s) {
        GpsRecordValues gps = kFix;
        gps.speed = static_cast<int16_t>(6000 + s);
        if (s == 0) {
            // A position to a fraction of a millimetre, and minutes below zero.
            gps.latitudeDegrees = 28;
            gps.latitudeMinutes = 6;
            gps.latitudeRest = 285138850;
            gps.longitudeMinutes = -15;
        }
        if (s == 3) gps.fix = 'V';
        InsertFrame(first, {Pts(Day1(), s + 0.1), kInfoFrame, 0, GpsRecord(gps)});
    }
    InsertFrame(first, {Pts(Day1(), 1.3), kInfoFrame, 0, GSensorRecord(10, -20, 30, 100)});
    InsertFrame(first, {Pts(Day1(), 2.3), kInfoFrame, 0, StatusRecord(1, 0x81, 7200)});
    InsertFrame(first, {Pts(Day1(), 4.3), kInfoFrame, 0, Bytes(10, 0)}); // a GPS record cut short
    InsertFrame(first, {Pts(Day1(), 1.5), kInfoFrame, 1, GpsRecord(kFix)});

    Unit second;
    second.number = 1;
    second.recSeq = 2;
    second.preRecTime = 2;
    second.almDelayTime = 2;
    second.frames = Frames().Record(Day2(), 10, 0x1);
    InsertFrame(second, {Pts(Day2(), 5.05), kEventFrame, 0, EventPayload(0x2)});
    media.units = {first, second};
    return media;
}

class BremStd : public ::testing::Test
{
protected:
    explicit BremStd(const MediaPart& media = Recorder()) : m_disk(media) {}

    int Choose(const std::string& folder) { return m_host.CheckFolder(folder.c_str(), nullptr, 0, 0, nullptr, nullptr); }

    std::vector<_tagRecDay> Days()
    {
        std::vector<_tagRecDay> days;
        EXPECT_EQ(m_host.SearchDay("Z://", &days, CollectDay), 0);
        return days;
    }

    std::vector<_tagRecGroup> Groups(const char* folder)
    {
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(m_host.SearchFile(folder, &groups, CollectGroup), 0);
        return groups;
    }

    // The path of the record of a channel in the first group of a day.
    std::string PathOf(const char* day, int channel)
    {
        for (const _tagRecGroup& group : Groups(day)) {
            for (int i = 0; i < group.count; ++i) {
                if (group.channel[i] == channel) return group.path[i];
            }
        }
        ADD_FAILURE() << "no record of channel " << channel;
        return {};
    }

    ListedDisk m_disk;
    PluginHost m_host{kPlugin};
};

// The frames of channel 0 of unit 0 as the plug-in delivers them: types of
// the contract, sound and information at the last video frame's time, the
// information records converted.
struct Expected
{
    int64_t pts;
    int type;
    size_t length;
};

std::vector<Expected> DeliveredOfChannel0(const Unit& unit)
{
    std::vector<Expected> out;
    int64_t lastVideo = Pts(Day1());
    for (const DiskFrame& frame : unit.frames) {
        if (frame.channel != 0) continue;
        switch (frame.type) {
        case kKeyFrame:
        case kVideoFrame:
            lastVideo = frame.pts;
            out.push_back({frame.pts, frame.type == kKeyFrame ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO,
                           frame.payload.size()});
            break;
        case kAudioFrame:
            out.push_back({lastVideo, REC_FRAME_AUDIO, frame.payload.size()});
            break;
        case kInfoFrame: {
            const uint32_t kind = frame.payload.size() >= 4 ? Le32(frame.payload.data()) : 9;
            const size_t length = frame.payload.size() < 18 ? 4 : kind == 0 ? 48 : kind == 1 ? 28 : 32;
            out.push_back({lastVideo, REC_FRAME_INFO, length});
            break;
        }
        default:
            break;
        }
    }
    return out;
}

} // namespace

TEST_F(BremStd, FolderCheckChoosesTheDrivesMediaPartition)
{
    TempDir other;
    EXPECT_EQ(Choose("Z://"), 1) << "no disk chosen yet";
    EXPECT_EQ(Choose(other.Folder()), 1) << "a folder that is no volume's root";
    EXPECT_EQ(Choose(m_disk.Path()), 0);
    EXPECT_EQ(Choose("Z://"), 0);
    EXPECT_EQ(Choose("Z://2024-03-01/"), 0) << "a virtual folder keeps the choice";
    EXPECT_EQ(Choose("Z://2024-03-01/extra"), 1) << "longer than a day folder";
    EXPECT_EQ(Days().size(), 2u);

    // Another file is no drive of the reader: the choice is given up.
    testsupport::WriteFile(other.Path() / "notes.img", "text");
    EXPECT_EQ(Choose(other.Folder() + "notes.img"), 1);
    EXPECT_EQ(Choose("Z://"), 1);
    EXPECT_TRUE(Days().empty());
    EXPECT_TRUE(Groups("Z://2024-03-01/").empty());
}

TEST_F(BremStd, DaysAndGroupsAreTheVirtualTreeOfTheDisk)
{
    ASSERT_EQ(Choose(m_disk.Path()), 0);
    const std::vector<_tagRecDay> days = Days();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(std::make_tuple(days[0].year, days[0].month, days[0].day), std::make_tuple(2024, 3, 1));
    EXPECT_STREQ(days[0].folder, "Z://2024-03-01/");
    EXPECT_STREQ(days[1].folder, "Z://2024-03-02/");

    // Channels 0 and 1 of one unit and segment overlap: one group.
    const std::vector<_tagRecGroup> first = Groups(days[0].folder);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(GroupChannels(first[0]), (std::vector<int>{0, 1}));
    const std::string suffix = "-" + std::to_string(Day1()) + "-" + std::to_string(Day1() + kSeconds - 1) + "-0-";
    EXPECT_EQ(std::string(first[0].path[1]).rfind("01-100000-100007-00000200" + suffix, 0), 0u) << first[0].path[1];
    EXPECT_EQ(std::string(first[0].path[0]).rfind("00-100000-100007-00000000" + suffix, 0), 0u) << first[0].path[0];
    // What the frames hold (5 a second): to the last frame of the last second.
    EXPECT_EQ(first[0].durationMs, kSeconds * 1000 - 200);
    EXPECT_EQ(first[0].start.wHour, 10);
    EXPECT_EQ(first[0].alarm, 0);

    // The event cuts channel 0's record into pieces of one key whose times
    // do not overlap: a group each, the alarm piece marked.
    const std::vector<_tagRecGroup> second = Groups(days[1].folder);
    ASSERT_EQ(second.size(), 3u);
    std::vector<int> alarms;
    for (const _tagRecGroup& group : second) {
        EXPECT_EQ(GroupChannels(group), (std::vector<int>{0}));
        alarms.push_back(group.alarm);
    }
    EXPECT_EQ(alarms, (std::vector<int>{0, 1, 0}));

    // Alarm searches: the mask shifted right by one filters the event kinds.
    std::vector<_tagRecGroup> alarmGroups;
    ASSERT_EQ(m_host.SearchAlarmFile(0x6, days[1].folder, &alarmGroups, CollectGroup), 0);
    ASSERT_EQ(alarmGroups.size(), 1u);
    EXPECT_STREQ(alarmGroups[0].path[0], second[1].path[0]);
    alarmGroups.clear();
    ASSERT_EQ(m_host.SearchAlarmFile(0x8, days[1].folder, &alarmGroups, CollectGroup), 0);
    EXPECT_TRUE(alarmGroups.empty()) << "kind 2 is not in the filter 4";

    for (const char* folder : {"Z://", "Z://2024-13-01/", "Z://2024-03-03/", "/tmp/2024-03-01/"})
        EXPECT_TRUE(Groups(folder).empty()) << folder;
}

TEST_F(BremStd, ARecordingReadsThroughWithItsInformationFrames)
{
    ASSERT_EQ(Choose(m_disk.Path()), 0);
    const std::string path = PathOf("Z://2024-03-01/", 0);
    Reader reader(m_host, path, 5);
    ASSERT_EQ(reader.openResult, 0);

    _tagRecFileInfo info{};
    ASSERT_EQ(m_host.GetFileInfo(reader.Handle(), &info), 0);
    EXPECT_EQ(int64_t{info.beginPts}, Pts(Day1()));
    EXPECT_EQ(int{info.durationMs}, kSeconds * 1000 - 200) << "as the search lists it";
    EXPECT_EQ(int64_t{info.endPts}, Pts(Day1(), kSeconds) - 200000);
    EXPECT_EQ(int{info.channel}, 5);
    EXPECT_EQ(int{info.frameRate}, 5);
    EXPECT_EQ(int{info.videoCodec}, VIDEO_CODEC_H264);
    int codec = -1;
    EXPECT_EQ(m_host.GetVideoDecode(reader.Handle(), &codec), 0);
    EXPECT_EQ(codec, VIDEO_CODEC_H264);

    WAVEFORMATEX format{};
    int frameBytes = 0, audioCodec = 0, codecParam = 0;
    m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &audioCodec, &codecParam);
    EXPECT_EQ(audioCodec, AUDIO_CODEC_G711_ALAW);
    EXPECT_EQ(std::make_tuple(int{format.nChannels}, int(format.nSamplesPerSec), int{format.wBitsPerSample}),
              std::make_tuple(1, 8000, 16));

    // The recorder's texts and IO names are given, but not as the
    // recording's own: both answer 1.
    _tagTerminalInfo terminal{};
    EXPECT_EQ(m_host.GetTerminalInfo(reader.Handle(), &terminal), 1);
    EXPECT_STREQ(terminal.text[0], "VIN-0123456");
    EXPECT_STREQ(terminal.text[2], "PLATE-42");
    _tagIOName names{};
    EXPECT_EQ(m_host.GetIOName(reader.Handle(), &names), 1);
    EXPECT_EQ(int{names.count}, 8);
    EXPECT_STREQ(names.name[7], "IO_8");

    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    const std::vector<Expected> expected = DeliveredOfChannel0(Recorder().units[0]);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].pts, expected[i].pts);
        EXPECT_EQ(frames[i].type, expected[i].type);
        EXPECT_EQ(frames[i].data.size(), expected[i].length);
    }

    std::vector<Frame> infoFrames;
    for (const Frame& frame : frames)
        if (frame.type == REC_FRAME_INFO) infoFrames.push_back(frame);
    ASSERT_EQ(infoFrames.size(), 11u);
    // A fix: position from degrees, signed minutes and arc seconds, not
    // rounded (28.1079205236..., never 28.1079205); course in whole degrees.
    const GpsBlock gps = ReadGpsBlock(infoFrames[0].data);
    EXPECT_EQ(Le16(infoFrames[0].data.data()), INFO_FLAG_GPS);
    EXPECT_EQ(std::make_tuple(gps.valid, gps.speedUnit, gps.course, gps.speed), std::make_tuple(1, 1, 90, 6000));
    EXPECT_NEAR(gps.latitude, 28.10792052361, 1e-11);
    EXPECT_NEAR(gps.longitude, -112.75, 1e-11);
    EXPECT_NEAR(ReadGpsBlock(infoFrames[1].data).latitude, 22.505, 1e-11);
    // The G-sensor record's four values.
    const _tagGSensorInfo sensor = ReadSensorBlock(infoFrames[2].data);
    EXPECT_EQ(Le16(infoFrames[2].data.data()), INFO_FLAG_GSENSOR);
    EXPECT_EQ(std::make_tuple(int{sensor.x}, int{sensor.y}, int{sensor.z}, int{sensor.unit}),
              std::make_tuple(10, -20, 30, 100));
    // The status record: ACC, the value 1 at bytes 5-6, alarm inputs, speed at 10.
    const std::vector<uint8_t>& status = infoFrames[4].data;
    EXPECT_EQ(Le16(status.data()), INFO_FLAG_STATUS);
    EXPECT_EQ(std::make_tuple(int{status[4]}, int{Le16(&status[4 + 5])}, int{status[4 + 7]}, int{LeI16(&status[4 + 10])}),
              std::make_tuple(1, 1, 0x81, 7200));
    // No fix: a GPS block of zeros.
    EXPECT_EQ(Le16(infoFrames[5].data.data()), INFO_FLAG_GPS);
    EXPECT_TRUE(std::all_of(infoFrames[5].data.begin() + 4, infoFrames[5].data.end(), [](uint8_t b) { return b == 0; }));
    // A record shorter than its fields: the head alone.
    EXPECT_EQ(infoFrames[7].data, (std::vector<uint8_t>{0, 0, 4, 0}));

    // At the end every read answers 1 until the recording is sought again.
    _tagFrameInfo record{};
    _tagFrameInfo beside{};
    EXPECT_EQ(m_host.ReadFrame(reader.Handle(), &record, &beside), 1);
    EXPECT_EQ(m_host.ReadFrame(reader.Handle(), &record, &beside), 1);
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    const auto first = Next(reader.Handle(), m_host.ReadFrame);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->pts, Pts(Day1()));
    EXPECT_EQ(first->type, REC_FRAME_KEY_VIDEO);
    EXPECT_EQ(first->data, frames[0].data);

    // Channel 1's recording carries no information frames.
    Reader other(m_host, PathOf("Z://2024-03-01/", 1), 1);
    ASSERT_EQ(other.openResult, 0);
    const std::vector<Frame> otherFrames = ReadAll(m_host, other.Handle());
    EXPECT_EQ(otherFrames.size(), size_t{kSeconds * 5});
    EXPECT_TRUE(std::none_of(otherFrames.begin(), otherFrames.end(),
                             [](const Frame& f) { return f.type == REC_FRAME_INFO; }));
}

TEST_F(BremStd, SeeksAndKeyFrameStepsKeepTheRecordingsTime)
{
    ASSERT_EQ(Choose(m_disk.Path()), 0);
    Reader reader(m_host, PathOf("Z://2024-03-01/", 1), 1);
    ASSERT_EQ(reader.openResult, 0);

    // Sought before any frame was read: the latest key frame at or before
    // second 3 is the one at 2 s, with its own time.
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), Pts(Day1(), 3)), 0);
    auto frame = Next(reader.Handle(), m_host.ReadFrame);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pts, Pts(Day1(), 2));
    EXPECT_EQ(frame->type, REC_FRAME_KEY_VIDEO);

    frame = Next(reader.Handle(), m_host.ReadFrame);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pts, Pts(Day1(), 2.2));
    // Past the recording's end: its last key frame.
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), Pts(Day1(), 3600)), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame)->pts, Pts(Day1(), 6));
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), Pts(Day1(), 3)), 0);

    // Key-frame steps forward in time from the start: every key frame
    // after the first, then the end.
    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    std::vector<int64_t> steps;
    while (auto key = Next(reader.Handle(), m_host.BackwardIFrame)) {
        EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
        steps.push_back(key->pts);
    }
    EXPECT_EQ(steps, (std::vector<int64_t>{Pts(Day1(), 2), Pts(Day1(), 4), Pts(Day1(), 6)}));
    // Back in time, down to the first key frame.
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), Pts(Day1(), 3)), 0);
    steps.clear();
    while (auto key = Next(reader.Handle(), m_host.ForwardIFrame)) steps.push_back(key->pts);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_TRUE(std::is_sorted(steps.begin() + 1, steps.end(), std::greater<>()));
    EXPECT_EQ(steps.back(), Pts(Day1()));
    EXPECT_TRUE(Next(reader.Handle(), m_host.ReadFrame).has_value()) << "reading goes on after a step";
}

TEST_F(BremStd, PiecesReadFromTheirOwnFirstPictureRightAfterTheOpen)
{
    // The event cuts day 2's recording into [0, 3], [3, 7] and [7, 9] s; a
    // key frame every 2 s. Each piece, read right after its open, starts at
    // its own first key frame and runs to the last picture of its last
    // second, every picture at its time on the disk; the search lists it as
    // long as it opens.
    ASSERT_EQ(Choose(m_disk.Path()), 0);
    const std::vector<_tagRecGroup> pieces = Groups("Z://2024-03-02/");
    ASSERT_EQ(pieces.size(), 3u);
    const std::pair<int64_t, int64_t> pictures[] = {{0, 3800}, {4000, 7800}, {8000, 9800}}; // ms
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(pieces[i].path[0]);
        const auto [first, last] = pictures[i];
        Reader reader(m_host, pieces[i].path[0], 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(int64_t{info.beginPts}, Pts(Day2()) + first * 1000);
        EXPECT_EQ(info.durationMs, last - first);
        EXPECT_EQ(pieces[i].durationMs, info.durationMs);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        ASSERT_EQ(frames.size(), static_cast<size_t>((last - first) / 200 + 1));
        EXPECT_EQ(frames.front().type, REC_FRAME_KEY_VIDEO);
        for (size_t f = 0; f < frames.size(); ++f)
            EXPECT_EQ(frames[f].pts, Pts(Day2()) + (first + 200 * static_cast<int64_t>(f)) * 1000) << f;
    }
}

TEST_F(BremStd, NamesThatAreNoRecordOfTheDiskDoNotOpen)
{
    ASSERT_EQ(Choose(m_disk.Path()), 0);
    const std::string good = PathOf("Z://2024-03-01/", 0);
    std::string otherUnit = good;
    otherUnit.replace(10, 8, "00070000"); // unit 7 holds nothing
    for (const std::string& path :
         {std::string("Z://2024-03-01/notes.txt"), good.substr(0, good.size() - 5), good + "x", otherUnit,
          std::string("00-100000-100007-00000000-20-10-0-0.h26x")}) {
        void* handle = nullptr;
        EXPECT_EQ(m_host.OpenFile(path.c_str(), 0, nullptr, 0, 0, &handle), 1) << path;
        EXPECT_EQ(handle, nullptr);
    }
    Reader reader(m_host, "Z://2024-03-01/" + good, 0);
    EXPECT_EQ(reader.openResult, 0) << "a name inside its day folder";

    EXPECT_EQ(m_host.CheckFileName("/media/card/F0123456789012.ASF"), 0);
    EXPECT_EQ(m_host.CheckFileName("/media/card/H0123456789012.264"), 0);
    EXPECT_EQ(m_host.CheckFileName("/media/card/H0123456789012.H264"), 1);
    EXPECT_EQ(m_host.CheckFileName("F0123456789012.asf"), 1) << "no folder";
    EXPECT_EQ(m_host.CheckFileName(good.c_str()), 1) << "the virtual names never come this way";
}

namespace {

// Channel 0 of the recorder's disk is locked by its password; channel 1 is not.
MediaPart LockedRecorder()
{
    MediaPart media = Recorder();
    media.encrypt = 1;
    media.encryptMap = 0x1;
    media.cipherCode = "secret";
    return media;
}

class BremStdLocked : public BremStd
{
protected:
    BremStdLocked() : BremStd(LockedRecorder()) {}

    int Open(const char* password, int checkPassword, void** handle, int channel = 0)
    {
        *handle = nullptr;
        const std::string& path = channel == 0 ? m_path : m_path1;
        return m_host.OpenFile(path.c_str(), channel, password, password != nullptr ? 1 : 0, checkPassword, handle);
    }

    void SetUp() override
    {
        ASSERT_EQ(m_host.Initialize(), 0);
        ASSERT_EQ(Choose(m_disk.Path()), 0);
        m_path = PathOf("Z://2024-03-01/", 0);
        m_path1 = PathOf("Z://2024-03-01/", 1);
    }

    std::string m_path1;
    std::string m_path;
};

// The core's list of remembered passwords: 40-byte entries.
std::vector<char> PasswordList(const std::string& first)
{
    std::vector<char> list(80, 'x');
    std::memcpy(list.data(), first.c_str(), first.size() + 1);
    return list;
}

} // namespace

TEST_F(BremStdLocked, AWrongPasswordIsRefusedOnceThenLockedChannelsAreSilent)
{
    void* handle = nullptr;
    EXPECT_EQ(Open(PasswordList("wrong").data(), 1, &handle), 2) << "the program asks again";
    EXPECT_EQ(handle, nullptr);
    // Wrong again: the recording opens, its locked channel gives nothing and
    // the channel without a lock plays.
    ASSERT_EQ(Open(PasswordList("wrong").data(), 1, &handle), 0);
    EXPECT_TRUE(ReadAll(m_host, handle).empty());
    m_host.CloseFile(handle);
    ASSERT_EQ(Open(PasswordList("wrong").data(), 1, &handle, 1), 0);
    EXPECT_EQ(ReadAll(m_host, handle).size(), size_t{kSeconds} * Frames().FrameRate());
    m_host.CloseFile(handle);

    // Initialising the plug-in again makes the next refusal count; the
    // default password is tried without a list, and a full entry with no
    // end is read as its 40 bytes.
    for (const char* password : {static_cast<const char*>(nullptr), "unterminated"}) {
        SCOPED_TRACE(password != nullptr ? password : "default");
        ASSERT_EQ(m_host.Initialize(), 0);
        std::vector<char> unterminated(40, 's');
        EXPECT_EQ(Open(password != nullptr ? unterminated.data() : nullptr, 1, &handle), 2);
        EXPECT_EQ(handle, nullptr);
    }

    ASSERT_EQ(m_host.Initialize(), 0);
    ASSERT_EQ(Open(PasswordList("secret").data(), 1, &handle), 0);
    Reader opened(m_host, m_path, 0); // closes the handle below as well
    std::vector<Frame> frames = ReadAll(m_host, handle);
    EXPECT_EQ(frames.size(), DeliveredOfChannel0(Recorder().units[0]).size());
    m_host.CloseFile(handle);

    // Without a check the locked channel opens and gives nothing.
    ASSERT_EQ(Open(PasswordList("secret").data(), 0, &handle), 0);
    EXPECT_TRUE(ReadAll(m_host, handle).empty());
    m_host.CloseFile(handle);

    ASSERT_EQ(m_host.Initialize(), 0);
    const ScopedDiskSettings settings("DefaultPassword", "secret");
    EXPECT_EQ(Open(nullptr, 1, &handle), 0) << "the default password's setting";
    m_host.CloseFile(handle);
}

TEST_F(BremStdLocked, AGroupIsListedAsLongAsThePicturesItsUnlockedChannelsShow)
{
    // Searched without the password: channel 0 gives no picture, so its
    // whole seconds are all it tells; channel 1's pictures run 200 ms
    // further, to the last picture of the last second.
    const std::vector<_tagRecGroup> groups = Groups("Z://2024-03-01/");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(groups[0].durationMs, kSeconds * 1000 - 200);
}

namespace {

// Seventeen channels of one unit and segment, and a frame of channel 0
// whose head claims a length the unit cannot hold.
MediaPart WideDamagedRecorder()
{
    MediaPart media;
    media.blkSize = 4 << 20;
    Unit unit;
    unit.frames = Frames().Record(Day1(), 3, 0x1FFFF);
    const auto damaged = std::find_if(unit.frames.begin(), unit.frames.end(),
                                      [](const DiskFrame& f) { return f.channel == 0 && f.pts >= Pts(Day1(), 1); });
    unit.damage.frameLength = UnitDamage::FrameLength{static_cast<size_t>(damaged - unit.frames.begin()), 0x7FFFFFFF};
    media.units = {unit};
    return media;
}

class BremStdWide : public BremStd
{
protected:
    BremStdWide() : BremStd(WideDamagedRecorder()) {}
};

} // namespace

TEST_F(BremStdWide, GroupsHoldSixteenAndDamageIsPassedOver)
{
    ASSERT_EQ(Choose(m_disk.Path()), 0);
    const std::vector<_tagRecGroup> groups = Groups("Z://2024-03-01/");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(int{groups[0].count}, kMaxGroupChannels);
    EXPECT_EQ(int{groups[1].count}, 1);
    std::set<int> channels;
    for (const _tagRecGroup& group : groups)
        for (int i = 0; i < group.count; ++i) channels.insert(group.channel[i]);
    EXPECT_EQ(channels.size(), 17u);

    Reader reader(m_host, PathOf("Z://2024-03-01/", 0), 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    // The damaged head at second 1: the stream resumes at the next frame
    // head, so only the damaged frame is lost.
    EXPECT_EQ(frames.size(), 14u) << "three seconds at 5 frames a second, but one";
    _tagFrameInfo record{};
    _tagFrameInfo beside{};
    EXPECT_EQ(m_host.ReadFrame(reader.Handle(), &record, &beside), 1);
}

TEST(BremStdDisk, ACutImageGivesNothingButTheCutAndNoCrash)
{
    ListedDisk disk(Recorder());
    // The copy ends after the partition's header and tables: no unit is left.
    const uint64_t cut = 2048 * 512 + 0x800000;
    std::filesystem::resize_file(disk.Path(), cut);
    PluginHost host(kPlugin);
    testsupport::ReportedProblems problems;
    host.CheckFolder(disk.Path().c_str(), nullptr, 0, 0, nullptr, nullptr);
    std::vector<_tagRecDay> days;
    EXPECT_EQ(host.SearchDay("Z://", &days, CollectDay), 0);
    EXPECT_TRUE(days.empty());
    // The search says why nothing is there, once.
    const std::vector<ReadProblem> told = problems.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, ReadProblemKind::Damaged);
    EXPECT_EQ(told[0].offset, static_cast<int64_t>(cut));
    EXPECT_EQ(told[0].reason.code, ReasonCode::CutShort);
    std::vector<_tagRecGroup> groups;
    EXPECT_EQ(host.SearchFile("Z://2024-03-01/", &groups, CollectGroup), 0);
    EXPECT_TRUE(groups.empty());
    void* handle = nullptr;
    EXPECT_EQ(host.OpenFile("00-100000-100007-00000000-1709287200-1709287207-0-0.h26x", 0, nullptr, 0, 0, &handle), 1);
}

TEST(BremStdDisk, AnImageWhosePartitionTableIsLostIsToldWithItsReason)
{
    ListedDisk disk(Recorder());
    std::string bytes = testsupport::ReadFile(disk.Path());
    bytes.replace(0, 4096, std::string(4096, '\0'));
    testsupport::WriteFile(disk.Path(), bytes);
    PluginHost host(kPlugin);
    testsupport::ReportedProblems problems;
    EXPECT_NE(host.CheckFolder(disk.Path().c_str(), nullptr, 0, 0, nullptr, nullptr), 0);
    const std::vector<ReadProblem> told = problems.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, ReadProblemKind::LeftOut);
    EXPECT_EQ(told[0].path, disk.Path());
    EXPECT_EQ(told[0].reason.code, ReasonCode::NoRecording);
}
