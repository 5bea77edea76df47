// The frame library's recordings through the plug-in's exports: names,
// file information from the name and the stream, every written frame read
// back, seeks and key steps both ways, the search, and damaged files.

#include "ConvertedChannel.h"
#include "DamagedReading.h"
#include "GroupPlay.h"
#include "MediaCheck.h"
#include "NalUnits.h"
#include "OjuFile.h"
#include "OutFile.h"
#include "PluginTestSupport.h"
#include "ReadProblems.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace plugintest;
using ojufixture::FileName;
using ojufixture::OjuName;
namespace fs = std::filesystem;
using testsupport::CopiedFrom;
using testsupport::Randomized;
using testsupport::Swapped;
using testsupport::TempDir;

namespace {

const std::string kPlugin = OJU_PLUGIN;

class Oju : public ::testing::Test
{
protected:
    Oju() : m_host(kPlugin) {}

    // Frames of the kit at `frameRate` with a key frame every `gop`.
    std::string Write(const OjuName& name, int frames, int frameRate = 25, int gop = 25)
    {
        m_frames =
            testkit::EncodeVideo({.codec = name.h265 ? testkit::VideoCodec::H265 : testkit::VideoCodec::H264,
                                  .gop = gop,
                                  .frameRate = frameRate},
                                 frames);
        const fs::path path = m_dir.Path() / "2024-03-01" / FileName(name);
        fs::create_directories(path.parent_path());
        ojufixture::WriteStream(path, m_frames);
        return path.string();
    }

    TempDir m_dir;
    PluginHost m_host;
    std::vector<testkit::MediaFrame> m_frames;
};

// The start the name tells as the recorder's clock counts it: microseconds
// from 1970, the clock read as UTC.
int64_t StartPts(const OjuName& name)
{
    using namespace std::chrono;
    const auto start = sys_days(year_month_day{year(name.year), month(static_cast<unsigned>(name.month)),
                                               day(static_cast<unsigned>(name.day))}) +
                       hours(name.hour) + minutes(name.minute) + seconds(name.second);
    return duration_cast<microseconds>(start.time_since_epoch()).count();
}

// Where each picture of an H.264 stream begins: its access unit's first
// start code (a key frame's parameter sets).
std::vector<size_t> PictureStarts(const std::string& bytes)
{
    std::vector<size_t> starts;
    bool open = false; // parameter sets wait for their picture
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes.compare(i, 3, std::string("\0\0\1", 3)) != 0) continue;
        const int type = bytes[i + 3] & 0x1F;
        const size_t at = i > 0 && bytes[i - 1] == 0 ? i - 1 : i;
        const bool beforePicture = type == 6 || type == 7 || type == 8; // SEI and parameter sets
        if ((beforePicture || type == 1 || type == 5) && !open) starts.push_back(at);
        open = beforePicture;
    }
    return starts;
}

void __stdcall CollectGroupHere(const _tagRecGroup* group, void* user)
{
    static_cast<std::vector<_tagRecGroup>*>(user)->push_back(*group);
}

} // namespace

TEST_F(Oju, NamesAreTheLibrarys)
{
    const std::string good = "/rec/2024-03-01/U20240301-090000-0N1-000000000005.264";
    struct Case
    {
        std::string path;
        int answer;
    };
    const Case cases[] = {
        {good, 0},
        {"/rec/U20240301-090000-0A9-000000000005.265", 0},
        {"rec\\U20240301-090000-0N1-000000000005.H264", 1}, // not .264 or .265
        {"/rec/U20240301-090000-0N0-000000000005.264", 1},  // channel digit 0 would be channel -1
        {"/rec/U2024030x-090000-0N1-000000000005.264", 1},
        {"/rec/U20240301-090000-0N1-0005.264", 1},
        {"U20240301-090000-0N1-000000000005.264", 1}, // no folder
        {"/rec/R20240301-090000-0N1-000000000005.264", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_host.CheckFileName(c.path.c_str()), c.answer) << c.path;
    EXPECT_EQ(m_host.CheckFileName(nullptr), 1);
    EXPECT_FALSE(m_host.Exports("AVFILE_FEGetVideoDecode"));
}

TEST_F(Oju, InformationComesFromTheNameAndTheStream)
{
    struct Case
    {
        bool alarm;
        bool h265;
        int videoCodec;
    };
    for (const Case& c : {Case{true, true, 4}, Case{false, true, 4}, Case{true, false, 0}}) {
        const OjuName name{.year = 2024,
                           .month = 3,
                           .day = 1,
                           .hour = 10,
                           .minute = 20,
                           .second = 30,
                           .channel = 3,
                           .alarm = c.alarm,
                           .frameRateDigit = 5,
                           .h265 = c.h265};
        Reader reader(m_host, Write(name, 50), 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(int{info.videoCodec}, c.videoCodec);
        EXPECT_EQ(int{info.alarm}, c.alarm ? 1 : 0);
        EXPECT_EQ(int{info.channel}, 3);
        EXPECT_EQ((std::vector<int>{info.start.wYear, info.start.wMonth, info.start.wDay, info.start.wHour,
                                    info.start.wMinute, info.start.wSecond}),
                  (std::vector<int>{2024, 3, 1, 10, 20, 30}));
        // The stream's own rate (25), not the name's digit: 50 frames, the
        // last 1.96 s after the first, which shows at the name's start.
        EXPECT_EQ(int{info.durationMs}, 1960);
        EXPECT_EQ(int64_t{info.beginPts}, StartPts(name));
        EXPECT_EQ(int64_t{info.endPts}, StartPts(name) + 1960000);
        int codec = 0, frameBytes = 0;
        m_host.GetWaveFormat(reader.Handle(), nullptr, &frameBytes, &codec, nullptr);
        EXPECT_EQ(codec, 6);
        EXPECT_EQ(frameBytes, 1280);
    }
}

TEST_F(Oju, EveryFrameComesBackAndDecodes)
{
    for (const bool h265 : {false, true}) {
        SCOPED_TRACE(h265);
        Reader reader(m_host, Write({.h265 = h265}, 60, 10, 5), 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        ASSERT_EQ(frames.size(), m_frames.size());
        std::vector<testkit::MediaFrame> read;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].data, m_frames[i].bytes) << i;
            EXPECT_EQ(frames[i].type, m_frames[i].key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO) << i;
            EXPECT_EQ(frames[i].pts, StartPts({}) + static_cast<int64_t>(i) * 100000) << i;
            read.push_back({frames[i].data, frames[i].type == REC_FRAME_KEY_VIDEO, frames[i].pts});
        }
        EXPECT_EQ(
            testkit::DecodeVideo(h265 ? testkit::VideoCodec::H265 : testkit::VideoCodec::H264, read).size(),
            m_frames.size());
    }
}

TEST_F(Oju, SeeksAndKeyStepsGoBothWays)
{
    // Ten frames a second, a key frame every half second.
    Reader reader(m_host, Write({}, 40, 10, 5), 0);
    ASSERT_EQ(reader.openResult, 0);
    _tagFrameInfo frame{}, info{};
    EXPECT_EQ(m_host.ForwardIFrame(reader.Handle(), &frame, &info), 1) << "nothing read yet";

    // 2,500,999 us after the start is 2500 ms: the key frame there.
    const int64_t start = StartPts({});
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), start + 2500999), 0);
    auto next = Next(reader.Handle(), m_host.ReadFrame);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pts, start + 2500000);
    EXPECT_EQ(next->type, REC_FRAME_KEY_VIDEO);
    ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), start + 1700000), 0);
    EXPECT_EQ(Next(reader.Handle(), m_host.ReadFrame)->pts, start + 1500000);

    std::vector<int64_t> forward;
    while (auto key = Next(reader.Handle(), m_host.BackwardIFrame))
        forward.push_back(key->pts - start);
    EXPECT_EQ(forward, (std::vector<int64_t>{2000000, 2500000, 3000000, 3500000}));
    std::vector<int64_t> back;
    while (auto key = Next(reader.Handle(), m_host.ForwardIFrame)) {
        EXPECT_EQ(key->type, REC_FRAME_KEY_VIDEO);
        back.push_back(key->pts - start);
    }
    EXPECT_EQ(back, (std::vector<int64_t>{3000000, 2500000, 2000000, 1500000, 1000000, 500000, 0}));

    ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
    EXPECT_EQ(ReadAll(m_host, reader.Handle()).size(), 40u);
}

TEST_F(Oju, SearchGroupsChannelsThatStartTogether)
{
    Write({.hour = 9, .channel = 0}, 25);
    Write({.hour = 9, .second = 3, .channel = 1, .alarm = true, .h265 = true}, 25);
    Write({.hour = 9, .second = 30, .channel = 0}, 50);
    testsupport::WriteFile(m_dir.Path() / "2024-03-01" / "U-notes.264", "x");
    const std::string day = (m_dir.Path() / "2024-03-01").string() + "/";
    std::vector<_tagRecGroup> groups;
    ASSERT_EQ(m_host.SearchFile(day.c_str(), &groups, CollectGroupHere), 0);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(int{groups[0].alarm}, 0) << "the first file with a duration decides";
    EXPECT_EQ(GroupChannels(groups[1]), (std::vector<int>{0}));
    EXPECT_EQ(int{groups[1].durationMs}, 1960);
    EXPECT_EQ(int{groups[1].start.wSecond}, 30);
    EXPECT_EQ(m_host.SearchFile(nullptr, &groups, CollectGroupHere), 1);
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    EXPECT_EQ(m_host.CheckFolder(m_dir.Folder().c_str(), nullptr, 0, 0, &terminal, &ioName), 0);
}

// Pictures stored in another order than they show (B-pictures) carry
// the times of their places in presentation order, as the stream's order
// counts give them.
TEST_F(Oju, PicturesShowInTheOrderTheirStreamGivesThem)
{
    m_frames = testkit::EncodeVideo({.gop = 25, .bFrames = 3}, 100);
    const fs::path path = m_dir.Path() / "2024-03-01" / FileName({});
    fs::create_directories(path.parent_path());
    ojufixture::WriteStream(path, m_frames);
    Reader reader(m_host, path.string(), 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
    ASSERT_EQ(frames.size(), m_frames.size());
    size_t reordered = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].pts, StartPts({}) + m_frames[i].pts) << i;
        if (i > 0 && m_frames[i].pts < m_frames[i - 1].pts) ++reordered;
    }
    EXPECT_GT(reordered, 10u) << "the stream reorders its pictures";
    _tagRecFileInfo info{};
    m_host.GetFileInfo(reader.Handle(), &info);
    EXPECT_EQ(info.durationMs, 3960);
}

TEST_F(Oju, OversizedFramesGrowTheBufferAndDamageIsRefused)
{
    // A key frame larger than the first frame buffer, between two others.
    testkit::Bytes big = {0, 0, 0, 1, 0x65, 0x88};
    big.resize(700000, 0xFF);
    const std::string path = Write({}, 2, 25, 1);
    {
        testkit::OutFile out(path);
        out.Write(0, m_frames[0].bytes);
        out.Write(m_frames[0].bytes.size(), big);
        out.Write(m_frames[0].bytes.size() + big.size(), m_frames[1].bytes);
    }
    {
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[1].data, big);
    }

    const fs::path day = m_dir.Path() / "2024-03-01";
    const std::string garbage = (day / FileName({.second = 1})).string();
    testsupport::WriteFile(garbage, std::string(4000, 'x'));
    const std::string fifo = (day / FileName({.second = 2})).string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad : {garbage, fifo, (day / FileName({.second = 3})).string()}) {
        Reader reader(m_host, bad, 0);
        EXPECT_EQ(reader.openResult, 1) << bad;
    }
}

TEST_F(Oju, FrameRateComesFromTheStreamsTiming)
{
    struct Case
    {
        bool h265;
        int frameRate;
    };
    for (const Case& c : {Case{false, 10}, Case{false, 30}, Case{true, 50}, Case{true, 12}}) {
        SCOPED_TRACE(c.frameRate);
        // The name's digit (5) says otherwise.
        Reader reader(m_host, Write({.frameRateDigit = 5, .h265 = c.h265}, 3 * c.frameRate, c.frameRate), 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(int{info.frameRate}, c.frameRate);
        // To the last picture, one frame short of 3 s.
        EXPECT_EQ(int{info.durationMs}, std::lround((3 * c.frameRate - 1) * 1000.0 / c.frameRate));
    }
}

TEST_F(Oju, AWipedBlockIsPassedOverReportedAndTheRestKeepsItsTimes)
{
    // Ten seconds, a key frame each second; a block of zeros written over
    // the stream as a failing card leaves it.
    const std::string whole = Write({}, 250, 25, 25);
    std::vector<int64_t> starts{0};
    for (const testkit::MediaFrame& frame : m_frames)
        starts.push_back(starts.back() + static_cast<int64_t>(frame.bytes.size()));
    auto middleOf = [&](size_t frame) { return (starts[frame] + starts[frame + 1]) / 2; };
    struct Case
    {
        const char* name;
        int64_t from;
        int64_t to;
    };
    const Case cases[] = {
        {"inside a key frame", starts[50] + 64, starts[50] + 200},
        {"over the heads of pictures", middleOf(60), middleOf(63)},
        {"over the head of a key frame", middleOf(74), middleOf(75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.to - c.from, 64);
        const std::string path = (m_dir.Path() / "2024-03-01" / FileName({.second = 1})).string();
        fs::copy_file(whole, path, fs::copy_options::overwrite_existing);
        {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(c.from);
            const std::string zeros(static_cast<size_t>(c.to - c.from), '\0');
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            ASSERT_TRUE(file);
        }
        // The pictures the block touches are lost; every other one keeps its time.
        size_t firstLost = 0;
        while (starts[firstLost + 1] <= c.from)
            ++firstLost;
        size_t lastLost = firstLost;
        while (starts[lastLost + 1] < c.to)
            ++lastLost;

        std::vector<ReadProblem> problems;
        const int listener = AddReadProblemListener([&](const ReadProblem& p) { problems.push_back(p); });
        std::vector<Frame> frames;
        _tagRecFileInfo info{};
        {
            Reader reader(m_host, path, 0);
            if (reader.openResult == 0) {
                m_host.GetFileInfo(reader.Handle(), &info);
                frames = ReadAll(m_host, reader.Handle());
                m_host.SeekBegin(reader.Handle());
                ReadAll(m_host, reader.Handle());
            }
        }
        RemoveReadProblemListener(listener);

        EXPECT_EQ(int{info.durationMs}, 9960);
        ASSERT_EQ(frames.size(), m_frames.size() - (lastLost - firstLost + 1));
        for (size_t i = 0, written = 0; i < frames.size(); ++i, ++written) {
            if (written == firstLost) written = lastLost + 1;
            ASSERT_EQ(frames[i].data, m_frames[written].bytes) << i;
            EXPECT_EQ(frames[i].pts, StartPts({.second = 1}) + m_frames[written].pts) << i;
        }
        // Told once, with the bytes passed over and the span of the
        // recording between the pictures shown around them.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].offset, starts[firstLost]);
        EXPECT_EQ(problems[0].bytes, starts[lastLost + 1] - starts[firstLost]);
        EXPECT_EQ(DescribeReadReason(problems[0].reason),
                  DescribeReadReason({ReasonCode::RecordingLost,
                                      {m_frames[firstLost - 1].pts / 1000, m_frames[lastLost + 1].pts / 1000}}));
        // From the next key frame on, every picture decodes.
        std::vector<testkit::MediaFrame> rest;
        for (const Frame& frame : frames) {
            if (frame.pts > StartPts({.second = 1}) + m_frames[lastLost].pts &&
                (!rest.empty() || frame.type == REC_FRAME_KEY_VIDEO))
                rest.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
        }
        EXPECT_EQ(testkit::DecodeVideo(testkit::VideoCodec::H264, rest).size(), rest.size());
    }
}

TEST_F(Oju, RandomBytesOverTheTailAreToldAsTheSecondsTheyTook)
{
    // Ten seconds; the last 4 KiB written over with random bytes: every
    // picture before them is read at its time, and what they took is told
    // from the last picture shown to about the stream's end (the pictures
    // the bytes held at the stream's own sizes).
    const std::string whole = Write({}, 250, 25, 25);
    std::vector<int64_t> starts{0};
    for (const testkit::MediaFrame& frame : m_frames)
        starts.push_back(starts.back() + static_cast<int64_t>(frame.bytes.size()));
    const int64_t from = starts.back() - 4096;
    const std::string path = (m_dir.Path() / "2024-03-01" / FileName({.second = 1})).string();
    testsupport::WriteFile(path, Randomized(testsupport::ReadFile(whole), static_cast<size_t>(from), 4096));
    size_t kept = 0;
    while (starts[kept + 1] <= from)
        ++kept;

    std::vector<ReadProblem> problems;
    const int listener = AddReadProblemListener([&](const ReadProblem& p) { problems.push_back(p); });
    std::vector<Frame> frames;
    {
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        frames = ReadAll(m_host, reader.Handle());
    }
    RemoveReadProblemListener(listener);

    ASSERT_EQ(frames.size(), kept);
    for (size_t i = 0; i < kept; ++i) {
        ASSERT_EQ(frames[i].data, m_frames[i].bytes) << i;
        EXPECT_EQ(frames[i].pts, StartPts({.second = 1}) + m_frames[i].pts) << i;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].offset, starts[kept]);
    EXPECT_EQ(problems[0].bytes, starts.back() - starts[kept]);
    ASSERT_EQ(problems[0].reason.code, ReasonCode::RecordingLost);
    ASSERT_EQ(problems[0].reason.figures.size(), 2u);
    EXPECT_EQ(problems[0].reason.figures[0], m_frames[kept - 1].pts / 1000);
    // Where the next picture after the stream's last would stand, within
    // a few pictures.
    EXPECT_NEAR(problems[0].reason.figures[1], 10000, 160);
}

namespace {

// A picture as a reading delivered it or a conversion holds it: its first
// slice (what tells it from the others) and its time on the recording's
// clock.
struct ShownPicture
{
    std::vector<uint8_t> slice;
    int64_t ms = 0;
    int64_t decodeMs = 0; // of a conversion's sample
};

std::vector<uint8_t> FirstSlice(const NalUnitList& units, bool h265)
{
    for (std::span<const uint8_t> unit : units) {
        const int type = h265 ? unit[0] >> 1 & 0x3F : unit[0] & 0x1F;
        if (h265 ? type < 32 : type == 1 || type == 5) return {unit.begin(), unit.end()};
    }
    return {};
}

std::vector<ShownPicture> ReadPictures(const std::vector<Frame>& frames, bool h265, int64_t startPts)
{
    std::vector<ShownPicture> shown;
    for (const Frame& frame : frames) {
        if (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO)
            shown.push_back({FirstSlice(SplitAnnexB(frame.data), h265), (frame.pts - startPts) / 1000});
    }
    return shown;
}

// The pictures of the conversion of `path`'s channel, whole: its samples
// stored behind 4-byte lengths, their times from the recording's begin.
std::vector<ShownPicture> ConvertedPictures(const std::string& path, int channel, const _tagRecFileInfo& info,
                                            int64_t startPts, const fs::path& out)
{
    avplaytest::CoreCopy core({{"avfile_oju", "libmerrow_oju.so", OJU_PLUGIN}});
    if (!avplaytest::ConvertChannel(core, "libmerrow_oju.so", path, channel, info.durationMs, out.string()))
        return {};
    std::vector<ShownPicture> shown;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, out.c_str(), nullptr, nullptr) < 0) return {};
    avformat_find_stream_info(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        std::vector<LengthPrefixedUnit> units;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            SplitLengthPrefixed({packet->data, static_cast<size_t>(packet->size)}, 4, units)) {
            NalUnitList slices;
            for (const LengthPrefixedUnit& unit : units)
                slices.push_back(unit.unit);
            const int64_t offset = (int64_t{info.beginPts} - startPts) / 1000;
            shown.push_back({FirstSlice(slices, stream->codecpar->codec_id == AV_CODEC_ID_HEVC),
                             av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000}) + offset,
                             av_rescale_q(packet->dts, stream->time_base, AVRational{1, 1000}) + offset});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    fs::remove(out);
    return shown;
}

// Every picture shown is one of the intact recording's, once, at the time
// it has there (its bytes may run on behind its own, where damage joined
// them); and every picture the damage left alone (at `spared` ms) is shown.
void ExpectAtTheirTimes(const std::vector<ShownPicture>& intact, const std::vector<ShownPicture>& shown,
                        const std::set<int64_t>& spared, const char* where)
{
    SCOPED_TRACE(where);
    std::vector<bool> used(intact.size(), false);
    std::set<int64_t> times;
    for (const ShownPicture& picture : shown) {
        times.insert(picture.ms);
        std::optional<size_t> same;
        std::optional<int64_t> elsewhere;
        for (size_t i = 0; i < intact.size() && !same; ++i) {
            const std::vector<uint8_t>& own = intact[i].slice;
            if (own.empty() || picture.slice.size() < own.size() ||
                !std::equal(own.begin(), own.end(), picture.slice.begin()))
                continue;
            if (intact[i].ms == picture.ms && !used[i]) same = i;
            elsewhere = intact[i].ms;
        }
        if (same) {
            used[*same] = true;
            continue;
        }
        ADD_FAILURE() << "the picture shown at " << picture.ms << " ms "
                      << (elsewhere ? "belongs at " + std::to_string(*elsewhere) + " ms"
                                    : "is none of the recording's");
    }
    EXPECT_TRUE(std::includes(times.begin(), times.end(), spared.begin(), spared.end()))
        << "every picture the damage left alone";
}

} // namespace

TEST_F(Oju, DamagedCopiesOfTheDemoAreReportedAndKeepEveryPictureAtItsTime)
{
    TempDir demo;
    const std::vector<ojufixture::OjuDemoRecording> written = ojufixture::WriteOjuDemo(demo.Path(), 20);
    const int64_t startPts = StartPts({.hour = 10});
    using Kind = testsupport::Damage::Kind;
    for (const ojufixture::OjuDemoRecording& recording : written) {
        SCOPED_TRACE(recording.path.filename().string());
        const bool h265 = recording.channel == 1;
        const size_t size = fs::file_size(recording.path);
        std::vector<testsupport::Damage> damages = testsupport::StandardDamage(size, 0);
        // Random bytes inside one picture are told only where they make it
        // far larger than the stream's pictures of its kind, or break its
        // numbering: these land in a key frame, which they leave within
        // that size. The H.265 stream is too short for 16 KiB in its middle
        // to leave its end whole.
        std::erase_if(damages, [&](const testsupport::Damage& d) {
            return d.name == "1 KiB inserted" || (h265 && d.name == "16 KiB zeroed");
        });
        const auto random = [&](const char* name, size_t to, size_t count) {
            return testsupport::Damage{name,
                                       Kind::Inside,
                                       [=](std::string b) { return Randomized(std::move(b), to, count); },
                                       {{to, to + count}}};
        };
        damages.push_back(random("random bytes near the start", 594, h265 ? 2048 : 8192));
        if (!h265) {
            // Bytes of the stream itself out of their place: pictures of
            // another place, which neither lengthen the recording nor move
            // the pictures after them, however they fall on the pictures and
            // groups (25 pictures a group); random bytes and zeros over
            // pictures and groups, near the start too, whose time the
            // pictures after them keep.
            const std::vector<size_t> at = PictureStarts(testsupport::ReadFile(recording.path));
            ASSERT_EQ(at.size(), 500u);
            const auto inserted = [&](const char* name, size_t from, size_t count, size_t to) {
                return testsupport::Damage{
                    name,
                    Kind::OutOfPlace,
                    [=](std::string b) { return CopiedFrom(std::move(b), from, count, to, false); },
                    {{to, to}}};
            };
            const auto over = [&](const char* name, size_t from, size_t count, size_t to) {
                return testsupport::Damage{
                    name,
                    Kind::OutOfPlace,
                    [=](std::string b) { return CopiedFrom(std::move(b), from, count, to, true); },
                    {{to, to + count}}};
            };
            damages.push_back(inserted("4 KiB of the stream inserted", size / 4, 4096, size / 2));
            damages.push_back(
                inserted("23 KiB of earlier bytes inserted", size / 10, 23 * 1024, size / 2 + 333));
            damages.push_back(inserted("23 KiB of earlier bytes inserted over where they came from", 100,
                                       23 * 1024, size / 3));
            damages.push_back(inserted("23 KiB from the start inserted into a group's last picture", 0,
                                       23 * 1024, at[49] + 20));
            damages.push_back(inserted("4 KiB of later bytes inserted", at[400] + 9, 4096, at[150] + 50));
            damages.push_back(
                over("4 KiB of later bytes written over earlier ones", at[400] + 9, 4096, at[150] + 50));
            damages.push_back(over("16 KiB of later bytes written over earlier groups", at[400] + 9, 16384,
                                   at[150] + 50));
            damages.push_back(over("4 KiB from inside a key frame written over earlier pictures",
                                   at[425] + 17, 4096, at[362] + 40));
            damages.push_back(
                {"two 4 KiB blocks swapped",
                 Kind::OutOfPlace,
                 [=](std::string b) { return Swapped(std::move(b), at[120] + 30, at[333] + 30, 4096); },
                 {{at[120] + 30, at[120] + 30 + 4096}, {at[333] + 30, at[333] + 30 + 4096}}});
            damages.push_back(
                {"two neighbouring 4 KiB blocks swapped near the start",
                 Kind::OutOfPlace,
                 [=](std::string b) { return Swapped(std::move(b), at[20] + 30, at[20] + 30 + 4096, 4096); },
                 {{at[20] + 30, at[20] + 30 + 8192}}});
            // A copy of earlier pictures behind the stream's end repeats
            // them: the stream before it stands.
            damages.push_back(inserted("earlier bytes appended at the end", at[160] + 7, 1322, size));
            damages.push_back(random("8 KiB of random bytes over a picture's slice head", at[20] + 5, 8192));
            damages.push_back(random("8 KiB of random bytes inside a key frame", at[25] + 250, 8192));
        }
        const ReadThrough whole = ReadThroughTwice(m_host, recording.path.string(), recording.channel);
        const std::vector<ShownPicture> intact = ReadPictures(whole.frames, h265, startPts);
        TempDir copies;
        for (size_t i = 0; i < damages.size(); ++i) {
            const testsupport::Damage& damage = damages[i];
            SCOPED_TRACE(damage.name);
            const fs::path copy = testsupport::DamagedCopy(demo.Path(), copies.Path() / std::to_string(i),
                                                           recording.path, damage);
            ExpectDamageHandled(m_host, copy.parent_path().string() + "/", copy.string(), recording.channel,
                                damage, whole);
            const ReadThrough read = ReadThroughTwice(m_host, copy.string(), recording.channel);
            const std::set<int64_t> spared = [&] {
                std::set<int64_t> ms;
                if (!damage.touched.empty()) {
                    for (const int64_t pts : SparedPictures(whole, damage.touched))
                        ms.insert((pts - startPts) / 1000);
                }
                return ms;
            }();
            ExpectAtTheirTimes(intact, ReadPictures(read.frames, h265, startPts), spared, "read");
            ExpectAtTheirTimes(intact,
                               ConvertedPictures(copy.string(), recording.channel, read.info, startPts,
                                                 copies.Path() / (std::to_string(i) + ".mp4")),
                               spared, "converted");
        }
    }
}

// Open groups of pictures as PC tools write them: H.264 whose key frames
// after the first are intra pictures at recovery points (no IDR picture
// after the first), H.265 as x265 writes it by default (clean random access
// key frames, B-pyramids, leading pictures that reach back across them).
// Every picture carries the time its place in presentation order gives it;
// seeks and key steps land on every key frame, and a reading begun there
// passes over the pictures that reach back across it and decodes all it
// delivers; the conversion holds every picture at its time with decode
// times that rise, and stepping shows each picture once, in order.
TEST_F(Oju, OpenGroupsShowEveryPictureAtItsTime)
{
    for (const bool h265 : {false, true}) {
        SCOPED_TRACE(h265 ? "H.265" : "H.264");
        const testkit::VideoCodec codec = h265 ? testkit::VideoCodec::H265 : testkit::VideoCodec::H264;
        m_frames = testkit::EncodeVideo(
            {.codec = codec, .width = 160, .height = 120, .gop = 50, .bFrames = 3, .openGop = true}, 256);
        // Ten seconds, as an encoder flushed ends them: behind the last
        // picture of a whole run of times from 0.
        for (std::set<int64_t> held; m_frames.size() > 1; m_frames.pop_back()) {
            held.clear();
            for (const testkit::MediaFrame& frame : m_frames)
                held.insert(frame.pts);
            if (*held.rbegin() < 10000000 && *held.rbegin() == static_cast<int64_t>(held.size() - 1) * 40000)
                break;
        }
        ASSERT_GE(m_frames.size(), 240u);
        const OjuName name{.h265 = h265};
        const fs::path path = m_dir.Path() / "2024-03-01" / FileName(name);
        fs::create_directories(path.parent_path());
        ojufixture::WriteStream(path, m_frames);
        const int64_t start = StartPts(name);
        std::vector<int64_t> keys; // ms
        std::vector<int64_t> times;
        for (const testkit::MediaFrame& frame : m_frames) {
            if (frame.key) keys.push_back(frame.pts / 1000);
            times.push_back(frame.pts / 1000);
        }
        ASSERT_EQ(keys, (std::vector<int64_t>{0, 2000, 4000, 6000, 8000}));

        Reader reader(m_host, path.string(), 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_EQ(info.durationMs, (m_frames.size() - 1) * 40);
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        ASSERT_EQ(frames.size(), m_frames.size());
        size_t reordered = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].data, m_frames[i].bytes) << i;
            EXPECT_EQ(frames[i].pts, start + m_frames[i].pts) << i;
            EXPECT_EQ(frames[i].type, m_frames[i].key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO) << i;
            if (i > 0 && m_frames[i].pts < m_frames[i - 1].pts) ++reordered;
        }
        EXPECT_GT(reordered, 50u) << "the stream reorders its pictures";

        // From the key frame at or before the time: what it delivers shows
        // from the key frame's time on, and decodes whole.
        for (const int64_t target : {6000, 9200, 11900, 3999}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(m_host.SeekIFrame(reader.Handle(), start + target * 1000), 0);
            const int64_t key = *std::prev(std::upper_bound(keys.begin(), keys.end(), target));
            const size_t from = static_cast<size_t>(
                std::find_if(m_frames.begin(), m_frames.end(), [&](auto& f) { return f.pts == key * 1000; }) -
                m_frames.begin());
            std::vector<int64_t> expected;
            for (size_t i = from; i < m_frames.size(); ++i)
                if (m_frames[i].pts >= key * 1000) expected.push_back(start + m_frames[i].pts);
            std::vector<int64_t> read;
            std::vector<testkit::MediaFrame> delivered;
            for (const Frame& frame : ReadAll(m_host, reader.Handle())) {
                read.push_back(frame.pts);
                delivered.push_back({frame.data, frame.type == REC_FRAME_KEY_VIDEO, frame.pts});
            }
            EXPECT_EQ(read, expected);
            EXPECT_EQ(testkit::DecodeVideo(codec, delivered).size(), delivered.size());
        }
        std::vector<int64_t> stepped;
        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        while (auto next = Next(reader.Handle(), m_host.BackwardIFrame))
            stepped.push_back((next->pts - start) / 1000);
        EXPECT_EQ(stepped, keys);

        const std::vector<ShownPicture> converted = ConvertedPictures(
            path.string(), 0, info, start, m_dir.Path() / (std::string(h265 ? "h265" : "h264") + ".mp4"));
        ExpectAtTheirTimes(ReadPictures(frames, h265, start), converted,
                           std::set<int64_t>(times.begin(), times.end()), "converted");
        EXPECT_EQ(converted.size(), m_frames.size());
        for (size_t i = 1; i < converted.size(); ++i)
            EXPECT_LT(converted[i - 1].decodeMs, converted[i].decodeMs) << i;

        avplaytest::CoreCopy core({{"avfile_oju", "libmerrow_oju.so", OJU_PLUGIN}});
        std::vector<int64_t> shown;
        for (const avplaytest::ShownPicture& picture :
             avplaytest::StepThrough(core, "libmerrow_oju.so", path.string(), 0, 160, 120))
            shown.push_back((picture.pts - start) / 1000);
        std::sort(times.begin(), times.end());
        EXPECT_EQ(shown, times);
    }
}

namespace {

// The copy of the demo's recording that `damage` makes (in `copies`), read
// to its end, played and converted: every picture shown is the intact
// recording's of its time, every picture the damage left alone is shown,
// and every picture missing between those shown lies within a span told
// lost. (Half the stream may be touched: more than the checks of every
// damage allow.) Returns what was told.
std::vector<ReadProblem> ExpectEveryPictureAtItsTimeAndTheLossesTold(PluginHost& host, const fs::path& demo,
                                                 const ojufixture::OjuDemoRecording& recording,
                                                 const testsupport::Damage& damage, const fs::path& copies)
{
    const int64_t startPts = StartPts({.hour = 10});
    const ReadThrough whole = ReadThroughTwice(host, recording.path.string(), recording.channel);
    const std::vector<ShownPicture> intact = ReadPictures(whole.frames, false, startPts);
    const fs::path copy = testsupport::DamagedCopy(demo, copies / damage.name, recording.path, damage);
    const ReadThrough read = ReadThroughTwice(host, copy.string(), recording.channel);
    EXPECT_EQ(read.info.durationMs, whole.info.durationMs) << "listed at its length";
    EXPECT_EQ(read.lastVideoPts, whole.lastVideoPts) << "read to the end";
    std::set<int64_t> spared;
    for (const int64_t pts : SparedPictures(whole, damage.touched))
        spared.insert((pts - startPts) / 1000);
    const std::vector<ShownPicture> shown = ReadPictures(read.frames, false, startPts);
    ExpectAtTheirTimes(intact, shown, spared, "read");
    ExpectAtTheirTimes(intact,
                       ConvertedPictures(copy.string(), recording.channel, read.info, startPts,
                                         copies / (damage.name + ".mp4")),
                       spared, "converted");
    std::set<int64_t> times;
    for (const ShownPicture& picture : shown)
        times.insert(picture.ms);
    const std::vector<ReadProblem> ranges = DamagedRanges(read.problems, copy.string());
    for (const ShownPicture& picture : intact) {
        if (times.empty() || times.contains(picture.ms) || picture.ms < *times.begin() ||
            picture.ms > *times.rbegin())
            continue;
        EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                                [&](const ReadProblem& p) {
                                    return p.reason.code == ReasonCode::RecordingLost &&
                                           p.reason.Figure(0, 0) < picture.ms &&
                                           picture.ms < p.reason.Figure(1, 0);
                                }))
            << "the loss of the picture at " << picture.ms << " ms is told";
    }
    return ranges;
}

} // namespace

TEST_F(Oju, ACopyOverTheBytesRightBeforeItsSourceIsPassedOverAndThePicturesAroundItKeepTheirTimes)
{
    // The stream's last bytes copied over those right before them: the
    // earlier place is the copy, the pictures it wrote over are lost and
    // told with their seconds. The places are those where the reading went
    // wrong: the copy begins inside a picture whose head still decodes (both
    // places lie between whole pictures), or the numbering around the copy
    // allows it to have been inserted (the groups' key frame ids only
    // alternate).
    TempDir demo;
    const ojufixture::OjuDemoRecording recording = ojufixture::WriteOjuDemo(demo.Path(), 10).front();
    const size_t size = fs::file_size(recording.path);
    ASSERT_EQ(size, 30099u) << "the places below are chosen in these bytes";
    struct Case
    {
        const char* name;
        size_t from;
    };
    const Case cases[] = {{"both places between whole pictures", 16200},
                          {"the numbering allows an insert", 18580}};
    TempDir copies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = size - c.from;
        const size_t to = c.from - count;
        ExpectEveryPictureAtItsTimeAndTheLossesTold(
            m_host, demo.Path(), recording,
            {c.name,
             testsupport::Damage::Kind::OutOfPlace,
             [=](std::string b) { return CopiedFrom(std::move(b), c.from, count, to, true); },
             {{to, to + count}}},
            copies.Path());
    }
}

TEST_F(Oju, BlocksTradedNearAndFarKeepEveryPictureAtItsTime)
{
    // Two blocks of the stream traded: each holds whole pictures of its own
    // times, read where they show; only the pictures the four seams cut are
    // lost, and told. The groups' key frame ids only alternate, so the
    // numbering alone lets a block pass for the groups after the pictures
    // before it: the seams tell where each block carries on.
    TempDir demo;
    const ojufixture::OjuDemoRecording recording = ojufixture::WriteOjuDemo(demo.Path(), 10).front();
    ASSERT_EQ(fs::file_size(recording.path), 30099u) << "the places below are chosen in these bytes";
    struct Case
    {
        const char* name;
        size_t first;
        size_t second;
        size_t bytes;
    };
    const Case cases[] = {{"side by side, a key frame behind the first seam", 8317, 12413, 4096},
                          {"near the head and near the end", 3000, 24000, 4096},
                          {"two groups apart", 9000, 20000, 6000},
                          {"the later block carries on the pictures before the first as well", 4052, 10246, 4096},
                          {"near each other, a group between them", 6593, 12882, 4096},
                          {"a group and a half apart", 8405, 19388, 4096}};
    TempDir copies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEveryPictureAtItsTimeAndTheLossesTold(
            m_host, demo.Path(), recording,
            {c.name,
             testsupport::Damage::Kind::OutOfPlace,
             [=](std::string b) { return Swapped(std::move(b), c.first, c.second, c.bytes); },
             {{c.first, c.first + c.bytes}, {c.second, c.second + c.bytes}}},
            copies.Path());
    }
}

TEST_F(Oju, ACopyOfEarlierBytesIsToldWithTheSpanItRepeats)
{
    // 4,000 bytes from 8,000 on inserted again at 20,000: the copy holds
    // the pictures from 2.48 s to 3.76 s whole (those its ends cut aside).
    TempDir demo;
    const ojufixture::OjuDemoRecording recording = ojufixture::WriteOjuDemo(demo.Path(), 10).front();
    ASSERT_EQ(fs::file_size(recording.path), 30099u) << "the places below are chosen in these bytes";
    TempDir copies;
    const std::vector<ReadProblem> told = ExpectEveryPictureAtItsTimeAndTheLossesTold(
        m_host, demo.Path(), recording,
        {"earlier bytes inserted",
         testsupport::Damage::Kind::OutOfPlace,
         [](std::string b) { return CopiedFrom(std::move(b), 8000, 4000, 20000, false); },
         {{20000, 20000}}},
        copies.Path());
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const ReadProblem& p) {
        return DescribeReadReason(p.reason) == DescribeReadReason({ReasonCode::RecordingRepeated, {2480, 3760}});
    }));
}
