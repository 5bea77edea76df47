// MP4 recordings written by the project's MP4 writer, through the plug-in's
// exports: names and start times, every video, sound and GPS frame read
// back, seeks and key steps, H.265, a file with sound alone, and damage.

#include "MediaCheck.h"
#include "Mp4File.h"
#include "PluginTestSupport.h"
#include "ReadProblems.h"
#include "ReportedProblems.h"
#include "SoundFrames.h"
#include "StartCodes.h"
#include "TestSupport.h"
#include "TraceLines.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace plugintest;
using mp4fixture::Mp4Content;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// The three ways a file cut before its index was written is reported.
bool CutBeforeItsIndex(ReasonCode code)
{
    return code == ReasonCode::NoIndexNoPictures || code == ReasonCode::NoIndexNoFrameRate ||
           code == ReasonCode::NoIndexPicturesRead;
}

const std::string kPlugin = MP4_PLUGIN;
constexpr int kSeconds = 3;

class Mp4Read : public ::testing::Test
{
protected:
    Mp4Read() : m_host(kPlugin) {}

    // kSeconds of 64 x 48 video (a key frame a second), 16 kHz AAC and a
    // GPS and G-sensor reading every second.
    std::string Write(const char* name, testkit::VideoCodec codec = testkit::VideoCodec::H264)
    {
        m_content.codec = codec;
        m_content.pictures = testkit::EncodeVideo({.codec = codec, .gop = 25}, kSeconds * 25);
        m_content.sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, kSeconds * 15).frames;
        for (int s = 0; s < kSeconds; ++s) {
            testkit::InfoFrameContent reading;
            reading.gps = testkit::GpsSample{true, testkit::SpeedUnit::Kmh, static_cast<int16_t>(10 * s),
                                             static_cast<int16_t>(4000 + s), 2.3522 + s * 0.0001, 48.8566};
            reading.gsensor = testkit::GSensorSample{static_cast<int16_t>(s), -1, 99, 1};
            m_readings.push_back(reading);
            m_content.text.push_back({s * int64_t{1000000}, mp4fixture::GpsTextSample(reading)});
        }
        const fs::path path = m_dir.Path() / name;
        mp4fixture::WriteMp4(path, m_content);
        return path.string();
    }

    TempDir m_dir;
    PluginHost m_host;
    Mp4Content m_content;
    std::vector<testkit::InfoFrameContent> m_readings;
};

void __stdcall CollectGroupHere(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

std::vector<int> StartOf(const _tagRecFileInfo& info)
{
    return {info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour, info.start.wMinute,
            info.start.wSecond};
}

} // namespace

TEST_F(Mp4Read, NamesAndStartTimes)
{
    struct Name
    {
        const char* path;
        int answer;
    };
    for (const Name& n : {Name{"/rec/clip.mp4", 0}, Name{"/rec/clip.MP4", 0}, Name{"/rec/clip.h264", 0},
                          Name{"/rec/clip.H264", 0}, Name{"/rec/clip.264", 1}, Name{"/rec/clip.mp4.part", 1}}) {
        EXPECT_EQ(m_host.CheckFileName(n.path), n.answer) << n.path;
    }

    const std::string named = Write("CH1_A_210305_143000-1.mp4");
    // A fourth part of 10 characters does not parse: the movie's creation
    // time (3697776550 seconds since 1904) gives the start, in local time.
    const std::string created = (m_dir.Path() / "CH1_A_210305_143000.mp4").string();
    fs::copy_file(named, created);
    mp4fixture::SetCreationTime(created, 3697776550u);
    const std::string undated = (m_dir.Path() / "clip.mp4").string();
    fs::copy_file(named, undated);
    mp4fixture::SetCreationTime(undated, 0);

    const time_t at = 3697776550 - 2082844800;
    std::tm local{};
    localtime_r(&at, &local);
    const time_t nowSeconds = time(nullptr);
    std::tm today{};
    localtime_r(&nowSeconds, &today);
    struct Case
    {
        std::string path;
        std::vector<int> start;
    };
    for (const Case& c : {Case{named, {2021, 3, 5, 14, 30, 0}},
                          Case{created, {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec}},
                          Case{undated, {today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, 0, 0, 0}}}) {
        Reader reader(m_host, c.path, 0);
        ASSERT_EQ(reader.openResult, 0) << c.path;
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(StartOf(info), c.start) << c.path;
        // The writer's tracks count from 1 ms (see EveryFrameComesBackInTimeOrder).
        EXPECT_NEAR(info.durationMs, kSeconds * 1000, 1) << c.path;
        // The end is the last picture's time.
        int64_t lastPicture = INT64_MIN;
        for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
            if (frame.type <= REC_FRAME_VIDEO) lastPicture = std::max(lastPicture, frame.pts);
        }
        EXPECT_EQ(int64_t{info.endPts}, lastPicture) << c.path;
    }

    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(m_host.SearchFile(m_dir.Folder().c_str(), &groups, CollectGroupHere), 0);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(GroupNames(groups[0]), (std::vector<std::string>{"CH1_A_210305_143000-1.mp4"}));
    EXPECT_EQ(int{groups[0].start.wYear}, 2021);
}

TEST_F(Mp4Read, EveryFrameComesBackInTimeOrder)
{
    Reader reader(m_host, Write("CH1_N_240301_110000-1.mp4"), 0);
    ASSERT_EQ(reader.openResult, 0);
    int videoCodec = -1, audioCodec = 0, codecParam = 0, frameBytes = 0;
    WAVEFORMATEX format{};
    ASSERT_EQ(m_host.GetVideoDecode(reader.Handle(), &videoCodec), 0);
    EXPECT_EQ(videoCodec, VIDEO_CODEC_H264);
    m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &audioCodec, &codecParam);
    EXPECT_EQ(audioCodec, AUDIO_CODEC_AAC);
    EXPECT_EQ(frameBytes, 8192);
    // 16 kHz mono AAC (sampling index 8): the core's codec parameter 2, and
    // the format the sound decodes to.
    EXPECT_EQ(codecParam, 2);
    EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), 16000);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(static_cast<int>(format.nAvgBytesPerSec), 32000);

    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    std::vector<testkit::MediaFrame> video, sound;
    std::vector<Frame> info;
    for (const Frame& frame : frames) {
        if (frame.type <= REC_FRAME_VIDEO) video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
        if (frame.type == REC_FRAME_AUDIO) sound.push_back({frame.data, true, frame.pts});
        if (frame.type == REC_FRAME_INFO) info.push_back(frame);
    }
    // Times as the writer keeps them: from its first time, which the core
    // (and this writer) gives as 1 ms, so later ones come 1 ms early.
    ASSERT_EQ(video.size(), m_content.pictures.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].key, m_content.pictures[i].key) << i;
        EXPECT_NEAR(video[i].pts, m_content.pictures[i].pts, 1000) << i;
    }
    // A key frame starts with its parameter sets: an SPS behind a start code.
    EXPECT_EQ(testkit::Bytes(video[0].bytes.begin(), video[0].bytes.begin() + 5), (testkit::Bytes{0, 0, 0, 1, 0x67}));
    EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H264, video).size(), video.size());

    // Sound: stored without ADTS headers, delivered with the track's own.
    ASSERT_EQ(sound.size(), m_content.sound.size());
    for (size_t i = 0; i < sound.size(); ++i) {
        const testkit::Bytes& written = m_content.sound[i].bytes;
        ASSERT_GE(sound[i].bytes.size(), 7u);
        EXPECT_EQ(testkit::Bytes(sound[i].bytes.begin() + 7, sound[i].bytes.end()),
                  testkit::Bytes(written.begin() + 7, written.end()))
            << i;
        EXPECT_EQ(sound[i].bytes[1], 0xF9);
        EXPECT_EQ(sound[i].bytes[6], 0xFC);
    }
    EXPECT_GT(testkit::DecodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, sound).size(),
              sound.size() * 900);

    ASSERT_EQ(info.size(), m_readings.size());
    for (size_t s = 0; s < info.size(); ++s) {
        SCOPED_TRACE(s);
        EXPECT_NEAR(info[s].pts, static_cast<int64_t>(s) * 1000000, 1000);
        ASSERT_EQ(info[s].data.size(), 72u);
        EXPECT_EQ(info[s].data[0], 3);
        const GpsBlock gps = ReadGpsBlock(info[s].data);
        const testkit::GpsSample& written = *m_readings[s].gps;
        EXPECT_EQ(gps.latitude, written.latitude);
        EXPECT_EQ(gps.longitude, written.longitude);
        EXPECT_EQ(gps.speed, written.speedHundredths);
        EXPECT_EQ(gps.course, written.course);
        EXPECT_EQ(ReadSensorBlock(info[s].data, 48).x, static_cast<int16_t>(s));
    }
    // A reading comes before the picture of its millisecond.
    const auto firstInfo = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.type == 3; });
    const auto firstVideo = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.type == 0; });
    EXPECT_LT(firstInfo, firstVideo);
}

TEST_F(Mp4Read, SeeksAndKeyStepsFollowTheSyncSamples)
{
    Reader reader(m_host, Write("clip.mp4"), 0);
    ASSERT_EQ(reader.openResult, 0);
    auto nextVideo = [&] {
        while (auto frame = Next(reader.Handle(), m_host.ReadFrame)) {
            if (frame->type <= REC_FRAME_VIDEO) return *frame;
        }
        return Frame{};
    };
    _tagFrameInfo frame{}, info{};
    EXPECT_EQ(m_host.ForwardIFrame(reader.Handle(), &frame, &info), 1) << "nothing read yet";

    // The key frame at or before the time (a key frame a second).
    struct Case
    {
        int64_t pts;
        int64_t keyPts;
    };
    for (const Case& c : {Case{1500000, 1000000}, Case{2500000, 2000000}, Case{1000000, 1000000},
                          Case{-3000000, 0}, Case{9000000, 2000000}}) {
        ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), c.pts), 0) << c.pts;
        const Frame key = nextVideo();
        EXPECT_EQ(key.type, REC_FRAME_KEY_VIDEO) << c.pts;
        EXPECT_NEAR(key.pts, c.keyPts, 1000) << c.pts;
    }
    // Sound and text start with the key frame, not at the time asked.
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), 2500000), 0);
    const auto first = Next(reader.Handle(), m_host.ReadFrame);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->pts, 2000000, 70000);

    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), 0), 0);
    auto back = Next(reader.Handle(), m_host.BackwardIFrame);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pts, 0);
    back = Next(reader.Handle(), m_host.BackwardIFrame);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->pts, 1000000, 1000);
    for (int i = 0; i < 30; ++i) nextVideo();
    const auto previous = Next(reader.Handle(), m_host.ForwardIFrame);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->type, REC_FRAME_KEY_VIDEO);
    EXPECT_NEAR(previous->pts, 2000000, 1000);
    // Sound and text follow the key frame: the next sound is at its time.
    for (int i = 0; i < 5; ++i) {
        const auto next = Next(reader.Handle(), m_host.ReadFrame);
        ASSERT_TRUE(next);
        EXPECT_GE(next->pts, 1900000);
    }
}

TEST_F(Mp4Read, H265AndSoundOnlyFiles)
{
    {
        Reader reader(m_host, Write("h265.mp4", testkit::VideoCodec::H265), 0);
        ASSERT_EQ(reader.openResult, 0);
        int videoCodec = -1;
        m_host.GetVideoDecode(reader.Handle(), &videoCodec);
        EXPECT_EQ(videoCodec, VIDEO_CODEC_H265);
        std::vector<testkit::MediaFrame> video;
        for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
            if (frame.type <= REC_FRAME_VIDEO) video.push_back({frame.data, frame.type == 0, frame.pts});
        }
        ASSERT_EQ(video.size(), m_content.pictures.size());
        EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H265, video).size(), video.size());
    }
    // Sound alone, and told so: its frames to the end; the readings wait
    // for pictures.
    Mp4Content content = m_content;
    content.video = false;
    const fs::path soundOnly = m_dir.Path() / "sound.mp4";
    mp4fixture::WriteMp4(soundOnly, content);
    Reader reader(m_host, soundOnly.string(), 0);
    ASSERT_EQ(reader.openResult, 0);
    int videoCodec = -1;
    m_host.GetVideoDecode(reader.Handle(), &videoCodec);
    EXPECT_EQ(videoCodec, VIDEO_CODEC_NONE);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    EXPECT_EQ(frames.size(), content.sound.size());
    for (const Frame& frame : frames) EXPECT_EQ(frame.type, REC_FRAME_AUDIO);
}

TEST_F(Mp4Read, DamagedSamplesArePassedOverAndForeignFilesRefused)
{
    const std::string path = Write("clip.mp4");
    // The 11th picture's first unit claims more bytes than the sample holds.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    testkit::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto unit = testkit::AnnexBUnits(m_content.pictures[10].bytes).front();
    // Stored behind its 4-byte length.
    const auto found = std::search(bytes.begin(), bytes.end(), unit.begin(), unit.begin() + 20);
    ASSERT_NE(found, bytes.end());
    const uint64_t damagedAt = static_cast<uint64_t>(found - bytes.begin() - 4);
    file.seekp(static_cast<std::streamoff>(damagedAt));
    file.write("\x7F\xFF\xFF\xFF", 4);
    file.close();
    uint64_t sampleBytes = 0;
    for (const auto& u : testkit::AnnexBUnits(m_content.pictures[10].bytes)) sampleBytes += 4 + u.size();
    {
        TraceLines trace;
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        int pictures = 0;
        for (const Frame& frame : ReadAll(m_host, reader.Handle())) pictures += frame.type <= REC_FRAME_VIDEO ? 1 : 0;
        EXPECT_EQ(pictures, static_cast<int>(m_content.pictures.size()) - 1);
        // Reported once, though the seek back to the start passes it again.
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        ReadAll(m_host, reader.Handle());
        const std::string text = trace.Text();
        const std::string line = SkippedLine(path, damagedAt, damagedAt + sampleBytes);
        ASSERT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
    }

    const std::string cut = (m_dir.Path() / "cut.mp4").string();
    fs::copy_file(path, cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    const std::string annexB = (m_dir.Path() / "raw.h264").string();
    testsupport::WriteFile(annexB, std::string("\0\0\0\1\x67\x42", 6) + std::string(2000, 'x'));
    const std::string fifo = (m_dir.Path() / "pipe.mp4").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (m_dir.Path() / "none.mp4").string();
    const std::string tooLong = m_dir.Folder() + std::string(MAX_PATH, 'x') + ".mp4";
    TraceLines trace;
    for (const std::string& bad : {cut, annexB, fifo, missing, tooLong}) {
        Reader reader(m_host, bad, 0);
        EXPECT_EQ(reader.openResult, 1) << bad;
    }
    // Files that cannot be opened are named with the reason.
    const std::string text = trace.Text();
    EXPECT_NE(text.find(missing + ": cannot be read: No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find(tooLong + ": cannot be read: the path is longer than 259 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find(fifo + ": cannot be read: "), std::string::npos) << text;
    const uint8_t marked[] = {0, 0, 1, 0x65, 0x7A, 0x76, 0x77 + 4, 0};
    EXPECT_EQ(m_host.CheckWaterMark(marked, 8), 1);
}

TEST_F(Mp4Read, SampleTablesCountingMoreThanTheyHoldAreRefused)
{
    // Bytes written over the first table of a type, from its type name on.
    struct Case
    {
        const char* table;
        size_t at; // after the type name
        std::string bytes;
    };
    const Case cases[] = {
        {"stsz", 4, std::string("\xFF\xFF\xFF\xFF\x02\xE8\x55\xC4", 8)}, // one size for 48,780,740 samples
        {"stsz", 8, "\x3F\xFF\xFF\xFF"},                               // sizes of a billion samples
        {"stco", 4, "\x10\x00\x00\x00"},
        {"stts", 4, "\x10\x00\x00\x00"},
    };
    const std::string whole = Write("clip.mp4");
    testkit::Bytes original;
    {
        std::ifstream in(whole, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const Case& c : cases) {
        testkit::Bytes bytes = original;
        const auto type = std::search(bytes.begin(), bytes.end(), c.table, c.table + 4);
        ASSERT_NE(type, bytes.end()) << c.table;
        std::copy(c.bytes.begin(), c.bytes.end(), type + 4 + static_cast<std::ptrdiff_t>(c.at));
        const std::string path = (m_dir.Path() / "damaged.mp4").string();
        testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        std::vector<ReadProblem> problems;
        const int listener = AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
        const int opened = Reader(m_host, path, 0).openResult;
        RemoveReadProblemListener(listener);
        EXPECT_EQ(opened, 1) << c.table << c.at;
        ASSERT_EQ(problems.size(), 1u) << c.table << c.at;
        EXPECT_EQ(problems[0].kind, ReadProblemKind::Damaged);
        EXPECT_EQ(problems[0].offset, type - bytes.begin() - 4);
        EXPECT_EQ(problems[0].reason.code, ReasonCode::SampleTableOverrun);
        EXPECT_EQ(problems[0].reason.detail, c.table);
    }
}

TEST_F(Mp4Read, CutFilesTellTheirCutOnce)
{
    const std::string whole = Write("CH1_N_240301_110000-1.mp4");
    // Cut with its index in front: the samples left play, the duration is
    // theirs, and the cut is one report, however much is missing.
    const std::string cut = (m_dir.Path() / "CH1_N_240301_120000-1.mp4").string();
    fs::copy_file(whole, cut);
    mp4fixture::MoveIndexToFront(cut);
    const uintmax_t fullSize = fs::file_size(cut);
    fs::resize_file(cut, fullSize * 3 / 5);
    // Cut before its index was written.
    const std::string unindexed = (m_dir.Path() / "CH1_N_240301_130000-1.mp4").string();
    fs::copy_file(whole, unindexed);
    fs::resize_file(unindexed, fs::file_size(unindexed) * 3 / 5);

    // Reported on the reading thread: this one.
    std::vector<ReadProblem> problems;
    const int listener = AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
    // Its failures return from it alone, so the listener always goes.
    [&] {
        Reader reader(m_host, cut, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        std::vector<testkit::MediaFrame> video;
        for (const Frame& frame : frames) {
            if (frame.type <= REC_FRAME_VIDEO) video.push_back({frame.data, frame.type == 0, frame.pts});
        }
        ASSERT_GT(video.size(), 10u);
        ASSERT_LT(video.size(), m_content.pictures.size());
        // The duration ends where the first missing picture began.
        EXPECT_NEAR(info.durationMs, m_content.pictures[video.size()].pts / 1000, 1);
        EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H264, video).size(), video.size());
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        ReadAll(m_host, reader.Handle());
    }();
    {
        Reader reader(m_host, unindexed, 0);
        EXPECT_EQ(reader.openResult, 1);
    }
    RemoveReadProblemListener(listener);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].path, cut);
    EXPECT_EQ(problems[0].kind, ReadProblemKind::Damaged);
    EXPECT_EQ(static_cast<uintmax_t>(problems[0].offset), fullSize * 3 / 5);
    EXPECT_EQ(problems[0].reason.code, ReasonCode::CutShort);
    EXPECT_EQ(problems[1].path, unindexed);
    EXPECT_TRUE(CutBeforeItsIndex(problems[1].reason.code));

    // The search lists the file cut with its index at its real length.
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(m_host.SearchFile(m_dir.Folder().c_str(), &groups, CollectGroupHere), 0);
    const auto listed = std::find_if(groups.begin(), groups.end(),
                                     [](const _tagRecGroup& g) { return g.start.wHour == 12; });
    ASSERT_NE(listed, groups.end());
    EXPECT_LT(listed->durationMs, kSeconds * 1000 * 4 / 5);
}

// Bytes put into the media data (1 byte to 32 KiB, with the movie box behind
// it, or in front of it): the index is found behind them, the file listed at
// its length and played, every picture but the one they may lie in at its
// place, and they are told as damage where they lie, once, not as a file
// cut before its index was written. The file stays as it was.
TEST_F(Mp4Read, BytesPutIntoTheMediaDataAreToldAsDamage)
{
    const std::string whole = Write("CH1_N_240301_110000-1.mp4");
    const std::string front = (m_dir.Path() / "front.mp4").string();
    fs::copy_file(whole, front);
    mp4fixture::MoveIndexToFront(front);
    struct Case
    {
        const std::string* source;
        size_t bytes;
    };
    const Case cases[] = {{&whole, 1}, {&whole, 4096}, {&whole, 32768}, {&front, 4096}};
    int hour = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.source + " + " + std::to_string(c.bytes));
        TempDir folder;
        std::string bytes = testsupport::ReadFile(*c.source);
        const size_t media = bytes.find("mdat") - 4;
        const size_t at = media + (bytes.size() - media) / 3;
        bytes.insert(at, std::string(c.bytes, '\x5A'));
        char name[64];
        std::snprintf(name, sizeof name, "CH1_N_240301_%02d0000-1.mp4", hour++);
        const std::string damaged = (folder.Path() / name).string();
        testsupport::WriteFile(damaged, bytes);

        std::vector<ReadProblem> problems;
        const int listener = AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
        std::vector<_tagRecGroup> groups;
        const int searched = m_host.SearchFile(folder.Folder().c_str(), &groups, CollectGroupHere);
        std::vector<int64_t> pictures;
        {
            Reader reader(m_host, damaged, 0);
            for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
                if (frame.type <= REC_FRAME_VIDEO) pictures.push_back(frame.pts);
            }
        }
        RemoveReadProblemListener(listener);
        ASSERT_EQ(searched, 0);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_NEAR(groups[0].durationMs, kSeconds * 1000, 40);
        ASSERT_EQ(pictures.size() + 1, m_content.pictures.size());
        // Each at its time (the writer keeps milliseconds), in order.
        size_t written = 0;
        for (const int64_t pts : pictures) {
            while (written < m_content.pictures.size() && std::abs(m_content.pictures[written].pts - pts) > 1000)
                ++written;
            EXPECT_LT(written++, m_content.pictures.size()) << pts;
        }
        std::set<std::pair<int64_t, int64_t>> told;
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.kind, ReadProblemKind::Damaged);
            EXPECT_FALSE(CutBeforeItsIndex(problem.reason.code));
            told.insert({problem.offset, problem.bytes});
        }
        ASSERT_EQ(told.size(), 1u) << "told once, by the search and the open alike";
        const auto [offset, length] = *told.begin();
        EXPECT_LE(offset, static_cast<int64_t>(at));
        EXPECT_GE(offset + length, static_cast<int64_t>(at + c.bytes));
        EXPECT_EQ(testsupport::ReadFile(damaged), bytes);
    }
}

// Cut before its index was written, with its sound between the pictures:
// where the media data carries the parameter sets, its pictures are found,
// listed at their length, reported with the cut and played; damage ends
// them or they resume at the next key frame; without the sets the file
// stays reported and left out.
TEST_F(Mp4Read, CutBeforeItsIndexPlaysThePicturesItsDataHolds)
{
    constexpr int kPictures = kSeconds * 25;
    m_content.pictures = testkit::EncodeVideo({.gop = 25}, kPictures);
    m_content.sound = testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, kSeconds * 16).frames;
    struct Case
    {
        const char* name;
        mp4fixture::CutMp4Layout layout;
        int damagedPicture; // whose first length becomes garbage; -1: none
        int pictures;       // found; 0: the file does not open
    };
    const Case cases[] = {
        {"CH1_N_240301_140000-1.mp4", {}, -1, kPictures},
        // Cut inside the last picture, the box's size past the end.
        {"CH1_N_240301_140100-1.mp4", {.declaredSize = true, .cutBytes = 5}, -1, kPictures - 1},
        // In the last GOP: nothing verifiable follows.
        {"CH1_N_240301_140200-1.mp4", {}, 60, 60},
        // Resumes at the next key frame.
        {"CH1_N_240301_140300-1.mp4", {}, 10, 10 + kPictures - 25},
        {"CH1_N_240301_140400-1.mp4", {.inBandParameterSets = false}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir.Path() / c.name;
        const std::vector<size_t> offsets = mp4fixture::WriteCutMp4(path, m_content, c.layout);
        if (c.damagedPicture >= 0) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(offsets[static_cast<size_t>(c.damagedPicture)]));
            file.write("\xFF\xFF\xFF\x00", 4);
        }

        std::vector<ReadProblem> problems;
        const int listener = AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
        [&] {
            Reader reader(m_host, path.string(), 0);
            ASSERT_EQ(reader.openResult, c.pictures > 0 ? 0 : 1);
            if (c.pictures == 0) return;
            _tagRecFileInfo info{};
            m_host.GetFileInfo(reader.Handle(), &info);
            EXPECT_EQ(info.durationMs, c.pictures * 40);
            std::vector<testkit::MediaFrame> video;
            for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
                ASSERT_LE(frame.type, REC_FRAME_VIDEO);
                video.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
            }
            ASSERT_EQ(video.size(), static_cast<size_t>(c.pictures));
            EXPECT_TRUE(video[0].key);
            EXPECT_EQ(video.back().pts, (c.pictures - 1) * int64_t{40000});
            EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H264, video).size(), video.size());
            // Seeks land on the key frames found.
            ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), 1500000), 0);
            _tagFrameInfo frame{}, infoFrame{};
            ASSERT_EQ(m_host.ReadFrame(reader.Handle(), &frame, &infoFrame), 0);
            EXPECT_EQ(frame.type, REC_FRAME_KEY_VIDEO);
            // After the damage the times go on from the last picture before it.
            EXPECT_EQ(frame.pts, c.damagedPicture == 10 ? 1400000 : 1000000);
        }();
        RemoveReadProblemListener(listener);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].kind, ReadProblemKind::Damaged);
        EXPECT_TRUE(CutBeforeItsIndex(problems[0].reason.code));
    }

    // Listed at their length, each with its cut reported on the searching
    // thread; the one without parameter sets is left out with its reason.
    std::vector<ReadProblem> problems;
    const int listener = AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(m_host.SearchFile(m_dir.Folder().c_str(), &groups, CollectGroupHere), 0);
    RemoveReadProblemListener(listener);
    ASSERT_EQ(groups.size(), std::size(cases) - 1);
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(GroupNames(groups[i]), std::vector<std::string>{cases[i].name});
        EXPECT_EQ(groups[i].durationMs, cases[i].pictures * 40) << cases[i].name;
    }
    for (const Case& c : cases) {
        const std::string path = (m_dir.Path() / c.name).string();
        const bool damaged = std::any_of(problems.begin(), problems.end(), [&](const ReadProblem& p) {
            return p.path == path && p.kind == ReadProblemKind::Damaged &&
                   CutBeforeItsIndex(p.reason.code);
        });
        const bool leftOut = std::any_of(problems.begin(), problems.end(), [&](const ReadProblem& p) {
            return p.path == path && p.kind == ReadProblemKind::LeftOut;
        });
        EXPECT_TRUE(damaged) << c.name;
        EXPECT_EQ(leftOut, c.pictures == 0) << c.name;
    }
}

// A file whose movie box is damaged, or that is no MP4 file at all, is not
// listed and says why, also when it is the only file of its folder.
TEST_F(Mp4Read, AFileThatDoesNotOpenIsReportedAlsoAlone)
{
    const std::string whole = Write("CH1_N_240301_110000-1.mp4");
    testkit::Bytes original;
    {
        std::ifstream in(whole, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Case
    {
        const char* what;
        const char* box;     // every box of this type
        size_t at;           // from its type name on
        std::string written; // is overwritten with these bytes
        ReasonCode reason;
    };
    const Case cases[] = {
        // The demuxer refuses the sample descriptions.
        {"sample descriptions", "stsd", 8, "\x7F\xFF\xFF\xFF", ReasonCode::IndexDamaged},
        // The demuxer finds no track.
        {"tracks", "trak", 0, "xxxx", ReasonCode::NoRecording},
        // Its first box is gone.
        {"first box", "ftyp", 0, std::string(4, '\0'), ReasonCode::NoRecording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Bytes bytes = original;
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), c.box, c.box + 4)) != bytes.end();
             at += 4)
            std::copy(c.written.begin(), c.written.end(), at + static_cast<std::ptrdiff_t>(c.at));
        TempDir alone;
        const std::string path = alone.Folder() + "CH1_N_240301_120000-1.mp4";
        testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));

        testsupport::ReportedProblems reported;
        _tagTerminalInfo terminal{};
        _tagIOName ioName{};
        EXPECT_EQ(m_host.CheckFolder(alone.Folder().c_str(), nullptr, 0, 0, &terminal, &ioName), 1);
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(m_host.SearchFile(alone.Folder().c_str(), &groups, CollectGroupHere), 0);
        EXPECT_TRUE(groups.empty());
        std::vector<ReasonCode> leftOut;
        for (const ReadProblem& problem : reported.Take()) {
            if (problem.path == path && problem.kind == ReadProblemKind::LeftOut)
                leftOut.push_back(problem.reason.code);
        }
        // Once by the folder check, once by the search: each says why.
        EXPECT_EQ(leftOut, (std::vector<ReasonCode>{c.reason, c.reason}));
    }
}
