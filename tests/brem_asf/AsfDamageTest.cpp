// ASF recordings that are cut, damaged or of codecs the player does not
// decode, through the plug-in's exports: what is delivered, what is
// reported (once), what the search lists, and that nothing changes a byte.

#include "BremAsfTestSupport.h"
#include "DamagedReading.h"
#include "MediaCheck.h"
#include "OutFile.h"
#include "PartnerDemo.h"
#include "ReportedProblems.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bremasftest;
using bremasffixture::PartnerSound;
namespace fs = std::filesystem;
using testsupport::ReportedProblems;
using testsupport::TempDir;

namespace {

constexpr int kSeconds = 5;
constexpr int64_t kLastPictureUs = (kSeconds * 25 - 1) * int64_t{40000};

class AsfDamage : public ::testing::Test
{
protected:
    AsfDamage() : m_host(kPlugin) {}

    fs::path Day() const { return m_dir.Path() / "2021-06-17"; }
    std::string Path(const char* name) const { return (Day() / name).string(); }

    // The groups the search lists in the day folder.
    std::vector<_tagRecGroup> Search()
    {
        std::vector<_tagRecGroup> groups;
        EXPECT_EQ(m_host.SearchFile((Day().string() + "/").c_str(), &groups, CollectGroup), 0);
        return groups;
    }

    TempDir m_dir;
    PluginHost m_host;
};

std::vector<Frame> Pictures(const std::vector<Frame>& frames)
{
    std::vector<Frame> pictures;
    for (const Frame& frame : frames) {
        if (!frame.data.empty() && (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO))
            pictures.push_back(frame);
    }
    return pictures;
}

size_t Decodable(const std::vector<Frame>& pictures)
{
    std::vector<testkit::MediaFrame> frames;
    for (const Frame& f : pictures) frames.push_back({f.data, f.type == REC_FRAME_KEY_VIDEO, f.pts});
    return testkit::DecodeVideo(testkit::VideoCodec::H264, frames).size();
}

std::vector<ReadProblem> OfKind(const std::vector<ReadProblem>& problems, ReadProblemKind kind)
{
    std::vector<ReadProblem> of;
    for (const ReadProblem& problem : problems) {
        if (problem.kind == kind) of.push_back(problem);
    }
    return of;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    testsupport::WriteFile(path, bytes);
}

// Each frame of the same type, time and bytes as the expected one.
void ExpectSameFrames(const std::vector<Frame>& frames, const std::vector<Frame>& expected)
{
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].type, expected[i].type) << i;
        EXPECT_EQ(frames[i].pts, expected[i].pts) << i;
        EXPECT_TRUE(frames[i].data == expected[i].data) << i;
    }
}

// The picture streams (side data counts: it is declared as one) and the
// sound streams of the file, as FFmpeg reads it.
std::pair<int, int> StreamCounts(const std::string& path)
{
    std::pair<int, int> counts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return counts;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVMediaType type = format->streams[i]->codecpar->codec_type;
        counts.first += type == AVMEDIA_TYPE_VIDEO ? 1 : 0;
        counts.second += type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    }
    avformat_close_input(&format);
    return counts;
}

} // namespace

// Only what the player decodes is delivered, AAC among it; a part of
// another codec is told at the open and by the search ("played in part"),
// naming the codec as users know it, and a file with nothing the player
// decodes is left out of the search and refused at the open with that
// reason, naming each of its codecs.
TEST_F(AsfDamage, OnlyWhatThePlayerDecodesIsDeliveredAndTheRestIsNamed)
{
    struct Case
    {
        const char* what;
        std::string videoFourCc; // empty: H.264
        PartnerSound sound;
        int soundRate;
        int soundChannels;
        // What the reader tells:
        int openResult;
        int videoCodec;
        int audioCodec;
        int codecParam;
        std::vector<ReadReason> notPlayed; // at the open and the search, or why both leave it out
        int moreStreams = 0; // of pictures and of sound each, beside the first
    };
    const auto video = [](KnownCodec codec, const char* tag) {
        return ReadReason{ReasonCode::VideoNotDecoded, {static_cast<int64_t>(codec)}, tag};
    };
    const auto sound = [](KnownCodec codec, const char* tag) {
        return ReadReason{ReasonCode::SoundNotDecoded, {static_cast<int64_t>(codec)}, tag};
    };
    const ReadReason wmv2 = video(KnownCodec::Wmv8, "WMV2");
    const ReadReason wma2 = sound(KnownCodec::Wma2, "format 0x0161");
    ReadReason bothNamed{ReasonCode::NothingDecoded,
                         {static_cast<int64_t>(KnownCodec::Wmv8), static_cast<int64_t>(KnownCodec::Wma2)},
                         "WMV2"};
    bothNamed.secondDetail = "format 0x0161";
    constexpr int h264 = VIDEO_CODEC_H264;
    constexpr int other = VIDEO_CODEC_NOT_DECODED;
    const Case cases[] = {
        {"H.264 and A-law", "", PartnerSound::ALaw, 8000, 1, 0, h264, AUDIO_CODEC_G711_ALAW, 1, {}},
        {"H.264 and 16 kHz stereo PCM", "", PartnerSound::LinearPcm, 16000, 2, 0, h264, AUDIO_CODEC_LINEAR_PCM, 1, {}},
        {"H.264 and G.726 of 4 bits", "", PartnerSound::G726, 8000, 1, 0, h264, AUDIO_CODEC_G726, 5, {}},
        // AAC at 16 kHz: the codec parameter of its rate.
        {"H.264 and AAC", "", PartnerSound::Aac, 16000, 1, 0, h264, AUDIO_CODEC_AAC, 2, {}},
        {"H.264 and WMA 2", "", PartnerSound::Wma2, 44100, 2, 0, h264, AUDIO_CODEC_NOT_DECODED, 1, {wma2}},
        {"H.264 and MP3", "", PartnerSound::Mp3, 44100, 2, 0, h264, AUDIO_CODEC_NOT_DECODED, 1,
         {sound(KnownCodec::Mp3, "format 0x0055")}},
        {"WMV2 and A-law", "WMV2", PartnerSound::ALaw, 8000, 1, 0, other, AUDIO_CODEC_G711_ALAW, 1, {wmv2}},
        {"MPEG-4 part 2 and PCM", "M4S2", PartnerSound::LinearPcm, 8000, 1, 0, other, AUDIO_CODEC_LINEAR_PCM, 1,
         {video(KnownCodec::Mpeg4Part2, "M4S2")}},
        {"WMV2 and WMA 2", "WMV2", PartnerSound::Wma2, 44100, 2, 1, other, 0, 0, {bothNamed}},
        {"WMV2 alone", "WMV2", PartnerSound::None, 0, 0, 1, other, 0, 0, {wmv2}},
        // As a PC tool keeps every stream of its input: the first of each
        // kind plays, the others are named with their count.
        {"H.264 and A-law, and a second stream of each",
         "",
         PartnerSound::ALaw,
         8000,
         1,
         0,
         h264,
         AUDIO_CODEC_G711_ALAW,
         1,
         {{ReasonCode::OtherVideoTracks, {1}}, {ReasonCode::OtherSoundTracks, {1}}},
         1},
    };
    const std::vector<testkit::MediaFrame> pictures = testkit::EncodeVideo({.gop = 25}, 50);
    const testkit::SoundClip aac =
        testkit::EncodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Day());
        fs::create_directories(Day());
        bremasffixture::AsfContent content;
        content.otherVideoFourCc = c.videoFourCc;
        content.video = pictures;
        if (!c.videoFourCc.empty()) {
            for (testkit::MediaFrame& frame : content.video) frame.bytes = Bytes(300, 0x5A);
        }
        content.sound = c.sound;
        content.soundRate = c.soundRate;
        content.soundChannels = c.soundChannels;
        if (c.sound == PartnerSound::Aac) {
            // Stored raw, as PC tools store AAC, configured by the header.
            content.soundHeader = aac.config;
            for (testkit::MediaFrame frame : aac.frames) {
                frame.bytes.erase(frame.bytes.begin(), frame.bytes.begin() + 7);
                content.audio.push_back(frame);
            }
        } else if (c.sound != PartnerSound::None) {
            content.audio = testkit::EncodeSound({.samplesPerFrame = 320}, 50).frames;
        }
        content.morePictureStreams = content.moreSoundStreams = c.moreStreams;
        const std::string path = Path("T081500000000.asf");
        bremasffixture::WriteAsfFile(path, content);
        // The file holds the streams it should, as FFmpeg reads it.
        const auto [pictureStreams, soundStreams] = StreamCounts(path);
        EXPECT_EQ(pictureStreams, 2 + c.moreStreams) << "pictures and side data";
        EXPECT_EQ(soundStreams, (c.sound == PartnerSound::None ? 0 : 1) + c.moreStreams);

        ReportedProblems reported;
        const std::vector<_tagRecGroup> groups = Search();
        const std::vector<ReadProblem> searched = reported.Take();
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, c.openResult);
        const std::vector<ReadProblem> opened = reported.Take();
        const ReadProblemKind told = c.openResult != 0 ? ReadProblemKind::LeftOut : ReadProblemKind::NotDecoded;
        for (const auto* heard : {&searched, &opened}) {
            std::vector<ReadReason> reasons;
            for (const ReadProblem& problem : OfKind(*heard, told)) reasons.push_back(problem.reason);
            EXPECT_EQ(reasons, c.notPlayed) << (heard == &searched ? "search" : "open");
        }
        EXPECT_EQ(groups.size(), c.openResult == 0 ? 1u : 0u);
        if (c.openResult != 0) continue;

        int videoCodec = -1;
        ASSERT_EQ(m_host.GetVideoDecode(reader.Handle(), &videoCodec), 0);
        EXPECT_EQ(videoCodec, c.videoCodec);
        WAVEFORMATEX format{};
        int frameBytes = 0, audioCodec = 0, codecParam = 0;
        ASSERT_EQ(m_host.GetWaveFormat(reader.Handle(), &format, &frameBytes, &audioCodec, &codecParam), 0);
        EXPECT_EQ(audioCodec, c.audioCodec);
        EXPECT_EQ(codecParam, c.codecParam);
        if (c.audioCodec != AUDIO_CODEC_NOT_DECODED && c.audioCodec != AUDIO_CODEC_G726) {
            EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), c.soundRate);
            EXPECT_EQ(static_cast<int>(format.nChannels), c.soundChannels);
        }
        const std::vector<Frame> frames = ReadAll(m_host, reader.Handle());
        EXPECT_EQ(Pictures(frames).size(), c.videoCodec == h264 ? pictures.size() : 0u);
        // Sound of another codec never reaches a decoder, which would play
        // it as noise; AAC comes behind ADTS headers and decodes to the tone.
        const std::vector<Frame> heard = OfType(frames, REC_FRAME_AUDIO);
        EXPECT_EQ(heard.size(), c.audioCodec == AUDIO_CODEC_NOT_DECODED ? 0u : 50u);
        if (c.audioCodec == AUDIO_CODEC_AAC) {
            std::vector<testkit::MediaFrame> adts;
            for (const Frame& frame : heard) adts.push_back({frame.data, true, frame.pts});
            const std::vector<int16_t> pcm =
                testkit::DecodeSound({.codec = testkit::SoundCodec::Aac, .sampleRate = 16000}, adts);
            EXPECT_GT(testkit::FitTone(pcm, 1, 0, 16000, 1000).share, 0.9);
        }
        EXPECT_TRUE(reported.Take().empty()) << "told once, at the open";
    }
}

// A file cut short plays up to its last whole packet; its length is that of
// the pictures that remain, in the search as at the open, and the cut is
// reported once at each.
TEST_F(AsfDamage, ACutFilePlaysToItsCutAndTellsWhatRemains)
{
    const std::string whole = Path("T081500000000.asf");
    WriteAsf(whole, kSeconds);
    const int64_t size = static_cast<int64_t>(fs::file_size(whole));
    const std::string bytes = testsupport::ReadFile(whole);
    fs::remove(whole);
    for (const int64_t cutAt : {size / 4, size / 2, size - 20000}) {
        SCOPED_TRACE(cutAt);
        const std::string path = Path("T081600000000.asf");
        WriteBytes(path, bytes.substr(0, static_cast<size_t>(cutAt)));

        ReportedProblems reported;
        const std::vector<_tagRecGroup> groups = Search();
        const std::vector<ReadProblem> searched = reported.Take();
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<ReadProblem> opened = reported.Take();
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        const std::vector<Frame> pictures = Pictures(ReadAll(m_host, reader.Handle()));
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(Decodable(pictures), pictures.size()) << "only whole pictures";
        EXPECT_LT(pictures.back().pts, kLastPictureUs);
        // To the last picture, as the search lists it.
        const int64_t remainMs = pictures.back().pts / 1000;
        EXPECT_EQ(int64_t{info.durationMs}, remainMs);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(int64_t{groups[0].durationMs}, remainMs);
        for (const std::vector<ReadProblem>* problems : {&searched, &opened}) {
            ASSERT_EQ(problems->size(), 1u);
            const ReadProblem& cut = problems->front();
            EXPECT_EQ(cut.kind, ReadProblemKind::Damaged);
            EXPECT_EQ(cut.offset, cutAt);
            EXPECT_GT(cut.bytes, 0);
            EXPECT_EQ(cut.reason, (ReadReason{ReasonCode::CutShort, {remainMs}}));
        }
        EXPECT_TRUE(reported.Take().empty()) << "nothing more while it plays";
        EXPECT_EQ(testsupport::ReadFile(path), bytes.substr(0, static_cast<size_t>(cutAt)));
    }
}

// Damage inside the data is passed over to the next whole packet and each
// range is reported once, however often it is read; the recording plays to
// its real end, the length says where that is, and no byte changes.
TEST_F(AsfDamage, DamageIsPassedOverAndToldOnce)
{
    const std::string whole = Path("T081500000000.asf");
    WriteAsf(whole, kSeconds);
    const std::string bytes = testsupport::ReadFile(whole);
    fs::remove(whole);
    const size_t size = bytes.size();
    std::mt19937 random(7);
    auto noise = [&](size_t count) {
        std::string block(count, '\0');
        for (char& c : block) c = static_cast<char>(random());
        return block;
    };
    struct Case
    {
        const char* what;
        std::function<std::string()> damaged;
        bool toTheEnd; // the last pictures are whole
    };
    const Case cases[] = {
        {"16 KiB zeroed", [&] { return std::string(bytes).replace(size * 2 / 5, 16384, std::string(16384, '\0')); },
         true},
        {"1 KiB random", [&] { return std::string(bytes).replace(size / 2, 1024, noise(1024)); }, true},
        // The packets behind move off the places the header lays out, and
        // past the data end it tells.
        {"1 KiB inserted", [&] { return std::string(bytes).insert(size * 3 / 10, noise(1024)); }, true},
        {"32 KiB inserted", [&] { return std::string(bytes).insert(size / 2, noise(32768)); }, true},
        {"a packet head zeroed",
         [&] {
             // The first packet that starts past a third of the file.
             std::string d = bytes;
             const size_t at = d.find(std::string("\x82\0\0", 3), size / 3);
             return d.replace(at, 3, std::string(3, '\0'));
         },
         true},
        {"the last 4 KiB random", [&] { return std::string(bytes).replace(size - 4096, 4096, noise(4096)); }, false},
        {"a time's bit flipped",
         [&] {
             // The stored time of the frames at 2 s (3.1 s of preroll on),
             // behind a payload's replicated-data length and object size:
             // moved 17 minutes on.
             std::string d = bytes;
             const std::string time("\xEC\x13\0\0", 4);
             for (size_t at = d.find(time); at != std::string::npos; at = d.find(time, at + 1)) {
                 if (at < 5 || d[at - 5] != 8) continue;
                 d[at + 2] ^= 0x10;
                 break;
             }
             return d;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = c.damaged();
        const std::string path = Path("T081600000000.asf");
        WriteBytes(path, damaged);

        ReportedProblems reported;
        const std::vector<_tagRecGroup> groups = Search();
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        _tagRecFileInfo info{};
        m_host.GetFileInfo(reader.Handle(), &info);
        EXPECT_TRUE(reported.Take().empty()) << "damage inside is told when it is passed";
        const std::vector<Frame> pictures = Pictures(ReadAll(m_host, reader.Handle()));
        const std::vector<ReadProblem> problems = reported.Take();
        ASSERT_FALSE(problems.empty());
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.kind, ReadProblemKind::Damaged);
            EXPECT_GE(problem.offset, 0);
            EXPECT_LE(problem.offset + problem.bytes, static_cast<int64_t>(damaged.size()));
            // With the span of the recording it cost, where it cost some.
            if (!problem.reason.Empty()) {
                EXPECT_EQ(problem.reason.code, ReasonCode::RecordingLost);
                EXPECT_LE(problem.reason.Figure(0), problem.reason.Figure(1));
                EXPECT_LE(problem.reason.Figure(1), kLastPictureUs / 1000);
            }
        }
        ASSERT_FALSE(pictures.empty());
        if (c.toTheEnd) {
            EXPECT_EQ(pictures.back().pts, kLastPictureUs);
        }
        // The search and the open agree on where the recording ends, and
        // the last picture read lies there.
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].durationMs, info.durationMs);
        EXPECT_EQ(int64_t{info.durationMs}, pictures.back().pts / 1000);

        ASSERT_EQ(m_host.SeekBegin(reader.Handle()), 0);
        EXPECT_EQ(Pictures(ReadAll(m_host, reader.Handle())).size(), pictures.size());
        EXPECT_TRUE(reported.Take().empty()) << "each range once";
        EXPECT_EQ(testsupport::ReadFile(path), damaged);
    }
}

// Data out of its place in time (a copy of the recording's own later data
// inserted or written over earlier data, blocks swapped) in the demo's ASF
// and AVI-like files: the copies are passed over and reported, every
// picture the damage left alone is read in time's order, and the recording
// still ends with its last picture.
TEST(PartnerDamage, DataOutOfPlaceIsPassedOverAndEveryIntactPictureKept)
{
    TempDir demo;
    const auto written = bremasffixture::WritePartnerDemo(demo.Path(), {});
    PluginHost host(kPlugin);
    for (const size_t index : {0, 2}) {
        const fs::path file = written[index].path;
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = testsupport::ReadFile(file);
        // The ASF file's packets lie behind its header object (of the size
        // at 16), each of the size its file properties give (at 122); the
        // AVI-like file's chunks behind its 4 KiB header.
        const bool asf = index == 0;
        const auto le = [&](size_t at, int count) {
            size_t value = 0;
            for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
            return value;
        };
        const size_t framesAt = asf ? le(16, 8) + 50 : 4104;
        std::vector<testsupport::Damage> damages = testsupport::OutOfPlaceDamage(bytes.size(), framesAt);
        // Seconds of it: 32 KiB from the middle inserted a fifth in.
        const size_t at = framesAt + (bytes.size() - framesAt) / 5;
        const size_t from = framesAt + (bytes.size() - framesAt) / 2;
        damages.push_back({"32 KiB of later data inserted", testsupport::Damage::Kind::OutOfPlace,
                           [=](std::string b) { return testsupport::CopiedFrom(std::move(b), from, 32768, at, false); },
                           {{at, at}}});
        if (asf) {
            // An ASF packet's pieces of pictures are read whole or not at
            // all: damage touches the packets around it.
            const size_t packet = le(122, 4);
            for (testsupport::Damage& damage : damages) {
                for (auto& [begin, end] : damage.touched) {
                    begin = framesAt + (begin - framesAt) / packet * packet;
                    end = framesAt + ((end - framesAt) / packet + 1) * packet;
                }
            }
        }
        ExpectDamagedCopiesHandled(host, demo.Path(), file, 0, damages);
    }
}

// Once data out of its place makes the reader weigh the whole file, what it
// passes over is told as the reading reaches it, not at once: a loss four
// fifths in is not told while the pictures read are a fifth in, and is told
// by the end.
TEST(PartnerDamage, WhatIsPassedOverIsToldAsTheReadingReachesIt)
{
    TempDir demo;
    const auto written = bremasffixture::WritePartnerDemo(demo.Path(), {});
    PluginHost host(kPlugin);
    for (const size_t index : {0, 2}) {
        SCOPED_TRACE(written[index].path.filename().string());
        const std::string bytes = testsupport::ReadFile(written[index].path);
        // Behind the ASF header object (of the size at 16) and the data
        // object's head; behind the AVI-like file's 4 KiB header.
        size_t headerSize = 0;
        for (int i = 7; i >= 0; --i) headerSize = headerSize << 8 | static_cast<uint8_t>(bytes[16 + i]);
        const size_t framesAt = index == 0 ? headerSize + 50 : 4104;
        const size_t frames = bytes.size() - framesAt;
        // Later frames written over those a fifth in; random bytes four
        // fifths in.
        std::string damaged = testsupport::CopiedFrom(bytes, framesAt + frames * 3 / 5, 4096,
                                                      framesAt + frames / 5, true);
        damaged = testsupport::Randomized(std::move(damaged), framesAt + frames * 4 / 5, 1024);
        const fs::path copy = demo.Path() / "damaged" / written[index].path.parent_path().filename() /
                              written[index].path.filename();
        fs::create_directories(copy.parent_path());
        const std::string path = copy.string();
        WriteBytes(path, damaged);

        ReportedProblems reported;
        Reader reader(host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        std::optional<int64_t> first;
        int64_t reachedMs = 0;
        std::optional<int64_t> latestLostMs;
        while (const auto frame = Next(reader.Handle(), host.ReadFrame)) {
            if (frame->type == REC_FRAME_KEY_VIDEO || frame->type == REC_FRAME_VIDEO) {
                if (!first) first = frame->pts;
                reachedMs = std::max(reachedMs, (frame->pts - *first) / 1000);
            }
            for (const ReadProblem& problem : reported.Take()) {
                if (problem.reason.code != ReasonCode::RecordingLost) continue;
                EXPECT_LE(problem.reason.Figure(0), reachedMs + 1000) << "told before the reading reached it";
                latestLostMs = std::max(latestLostMs.value_or(0), problem.reason.Figure(0));
            }
        }
        ASSERT_TRUE(first.has_value());
        EXPECT_GT(latestLostMs.value_or(0), reachedMs / 2) << "the loss near the end is told";
    }
}

// A header whose damage left the packets behind it whole is read as mended
// from what the rest of it and the packets tell: the file is listed, plays
// every frame the intact file holds at its time, the damage is told once at
// each open, and no byte changes. Where the file properties and the first
// packet were lost together, nothing tells the preroll the times count
// from: the file is left out and told, not shown at times off by the time
// lost.
TEST_F(AsfDamage, AHeaderDamagedBeforeWholePacketsIsReadAsMended)
{
    const std::string whole = Path("T081500000000.asf");
    WriteAsf(whole, kSeconds);
    const std::string bytes = testsupport::ReadFile(whole);
    std::vector<Frame> intact;
    {
        Reader reader(m_host, whole, 0);
        ASSERT_EQ(reader.openResult, 0);
        intact = ReadAll(m_host, reader.Handle());
    }
    fs::remove(whole);
    const size_t headerSize = static_cast<uint8_t>(bytes[16]) | static_cast<size_t>(static_cast<uint8_t>(bytes[17])) << 8;
    // The file properties, and the first stream description (of the
    // pictures), found by their identifiers' first bytes.
    const size_t properties = bytes.find("\xA1\xDC\xAB\x8C");
    const size_t pictures = bytes.find("\x91\x07\xDC\xB7");
    ASSERT_LT(pictures, headerSize);
    const size_t packetSize = static_cast<uint8_t>(bytes[properties + 92]) |
                              static_cast<size_t>(static_cast<uint8_t>(bytes[properties + 93])) << 8;
    // Up into the second packet.
    const size_t pastFirstPacket = headerSize + 50 + packetSize + 100;
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
        bool read = true;
    };
    const Case cases[] = {
        {"three bits flipped: the header's size, the identifiers of the file properties and of the "
         "pictures' stream type",
         [&](std::string& d) {
             d[17] ^= 0x01;
             d[properties + 1] ^= 0x04;
             d[pictures + 24 + 5] ^= 0x10;
         }},
        // A demuxer passes over objects it does not know: the streams go
        // with them, though the file seems read.
        {"three bits flipped in the identifier of the pictures' description", [&](std::string& d) {
             for (const size_t at : {2, 7, 11}) d[pictures + at] ^= 0x20;
         }},
        {"a bit flipped in the pictures' codec tag", [&](std::string& d) { d[bytes.find("H264", pictures) + 2] ^= 0x01; }},
        {"the header's size all ones", [&](std::string& d) { d.replace(16, 8, 8, '\xFF'); }},
        {"256 bytes zeroed from the file properties on", [&](std::string& d) { d.replace(properties, 256, 256, '\0'); }},
        {"the head zeroed past the first packet",
         [&](std::string& d) { d.replace(0, pastFirstPacket, pastFirstPacket, '\0'); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = bytes;
        c.damage(damaged);
        const std::string path = Path("T081600000000.asf");
        WriteBytes(path, damaged);

        ReportedProblems reported;
        const std::vector<_tagRecGroup> groups = Search();
        EXPECT_EQ(groups.size(), c.read ? 1u : 0u) << "listed";
        const std::vector<ReadProblem> searched = reported.Take();
        if (!c.read) {
            ASSERT_EQ(searched.size(), 1u);
            EXPECT_EQ(searched.front().kind, ReadProblemKind::LeftOut);
            EXPECT_NE(Reader(m_host, path, 0).openResult, 0);
            EXPECT_EQ(testsupport::ReadFile(path), damaged);
            continue;
        }
        Reader reader(m_host, path, 0);
        ASSERT_EQ(reader.openResult, 0);
        const std::vector<ReadProblem> opened = reported.Take();
        for (const std::vector<ReadProblem>* problems : {&searched, &opened}) {
            ASSERT_EQ(problems->size(), 1u);
            const ReadProblem& header = problems->front();
            EXPECT_EQ(header.kind, ReadProblemKind::Damaged);
            EXPECT_GE(header.offset, 0);
            EXPECT_GT(header.bytes, 0);
            EXPECT_LE(header.offset + header.bytes, static_cast<int64_t>(headerSize));
        }
        ExpectSameFrames(ReadAll(m_host, reader.Handle()), intact);
        EXPECT_TRUE(reported.Take().empty()) << "told once, at the open";
        EXPECT_EQ(testsupport::ReadFile(path), damaged);
    }
}

// A file whose header object and data object head were zeroed, its packets
// untouched: the packets tell their size, their streams and their times
// (the first is sent at the start, so nothing was lost before it). It is
// listed, plays every picture and reading of the intact file at its time,
// and tells the damaged header once at each open and that its sound, whose
// codec only the header told, is not played.
TEST_F(AsfDamage, AFileWhoseHeaderAndDataHeadAreZeroedPlaysFromItsPackets)
{
    const std::string whole = Path("T081500000000.asf");
    WriteAsf(whole, kSeconds);
    std::vector<Frame> intact;
    {
        Reader reader(m_host, whole, 0);
        ASSERT_EQ(reader.openResult, 0);
        intact = ReadAll(m_host, reader.Handle());
    }
    std::string bytes = testsupport::ReadFile(whole);
    fs::remove(whole);
    const size_t headerSize = static_cast<uint8_t>(bytes[16]) | static_cast<size_t>(static_cast<uint8_t>(bytes[17])) << 8;
    const size_t firstPacket = headerSize + 50;
    std::fill_n(bytes.begin(), firstPacket, '\0');
    const std::string path = Path("T081600000000.asf");
    WriteBytes(path, bytes);

    ReportedProblems reported;
    const std::vector<_tagRecGroup> groups = Search();
    ASSERT_EQ(groups.size(), 1u) << "listed";
    const std::vector<ReadProblem> searched = reported.Take();
    Reader reader(m_host, path, 0);
    ASSERT_EQ(reader.openResult, 0);
    const std::vector<ReadProblem> opened = reported.Take();
    for (const std::vector<ReadProblem>* problems : {&searched, &opened}) {
        ASSERT_EQ(problems->size(), 2u);
        EXPECT_EQ((*problems)[0].kind, ReadProblemKind::Damaged);
        EXPECT_LE((*problems)[0].offset + (*problems)[0].bytes, static_cast<int64_t>(firstPacket));
        EXPECT_EQ((*problems)[1].kind, ReadProblemKind::NotDecoded);
        EXPECT_EQ((*problems)[1].reason, ReadReason{ReasonCode::SoundCodecUnknown});
    }
    _tagRecFileInfo info{};
    m_host.GetFileInfo(reader.Handle(), &info);
    EXPECT_EQ(int64_t{info.durationMs}, kLastPictureUs / 1000);
    std::vector<Frame> expected;
    for (const Frame& frame : intact) {
        if (frame.type != REC_FRAME_AUDIO) expected.push_back(frame);
    }
    ExpectSameFrames(ReadAll(m_host, reader.Handle()), expected);
    EXPECT_TRUE(reported.Take().empty()) << "told once, at the open";
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
}
