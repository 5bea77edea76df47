// Conversions of recordings the fake plug-in serves: frames at times that
// cannot be true are dropped, and a conversion that found no picture fails.

#include "ConvertFixture.h"
#include "FakeRecording.h"
#include "ProgramFolder.h"
#include "VideoEncoder.h"

#include <cstring>
#include <limits>

using namespace converttest;

namespace {

constexpr int64_t kBegin = 10000000;
constexpr int64_t kDayUs = int64_t{24} * 60 * 60 * 1000000;

// Two seconds: 50 H.264 pictures and 40-ms frames of 16-bit PCM sound.
fakeformat::FakeRecording TwoSeconds(bool pictures)
{
    fakeformat::FakeRecording recording;
    recording.audioCodec = AUDIO_CODEC_LINEAR_PCM;
    recording.beginPts = kBegin;
    recording.durationMs = 2000;
    recording.endPts = kBegin + 2000000;
    const auto encoded = testkit::EncodeVideo({}, 50);
    for (int i = 0; i < 50; ++i) {
        const int64_t pts = kBegin + int64_t{i} * 40000;
        if (pictures) {
            recording.frames.push_back(
                {encoded[static_cast<size_t>(i)].key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts,
                 encoded[static_cast<size_t>(i)].bytes});
        }
        recording.frames.push_back({REC_FRAME_AUDIO, pts, std::vector<uint8_t>(640, 0x10)});
    }
    return recording;
}

class FakeSource : public ::testing::Test
{
protected:
    FakeSource()
    {
        m_program.AddPlugin("avfile_fake", "libmerrow_fake.so");
        m_manager = coretest::LoadedManager(m_program);
    }

    // Converts the recording's two seconds; what was reported.
    void Convert(const fakeformat::FakeRecording& recording)
    {
        const std::string path = m_dir.Folder() + fakeformat::FakeFileName(0, 2024, 3, 1, 10, 0, 0);
        testsupport::WriteFile(path, fakeformat::EncodeFakeRecording(recording));
        char files[1][MAX_PATH] = {};
        std::strncpy(files[0], path.c_str(), MAX_PATH - 1);
        CAVConvert job(m_manager.get());
        const int channels[1] = {0};
        ASSERT_EQ(
            job.OpenConvert("libmerrow_fake.so", files, channels, 1, 0, 0, nullptr, 0, nullptr, nullptr), 0);
        job.SetCallBack(&m_reports, &Reports::Take);
        ASSERT_EQ(job.StartConvert(0, 2000, m_out.c_str(), 40), 0);
        ASSERT_TRUE(m_reports.WaitForEnd());
        job.CloseConvert();
    }

    coretest::ProgramFolder m_program;
    std::unique_ptr<CAVFileMgr> m_manager;
    testsupport::TempDir m_dir;
    std::string m_out = m_dir.Folder() + "out.mp4";
    Reports m_reports;
};

} // namespace

TEST_F(FakeSource, FramesAtImpossibleTimesAreDropped)
{
    // Damaged sound and picture times among good frames: the output holds
    // the good two seconds, never a track reaching out to such a time.
    fakeformat::FakeRecording recording = TwoSeconds(true);
    const int64_t impossible[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                  kBegin - 2 * kDayUs, kBegin + 30 * kDayUs, -kBegin};
    auto at = recording.frames.begin() + 20;
    for (const int64_t pts : impossible) {
        at = recording.frames.insert(at, {REC_FRAME_AUDIO, pts, std::vector<uint8_t>(640, 0x20)}) + 3;
    }
    recording.frames.insert(
        at, {REC_FRAME_VIDEO, std::numeric_limits<int64_t>::max(), recording.frames[3].bytes});
    Convert(recording);
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 1);
    EXPECT_EQ(m_reports.Count(CAVConvert::kFailed), 0);

    const std::vector<Stream> streams = ReadMp4(m_out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    const Stream* audio = Find(streams, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->packets, 50);
    EXPECT_NEAR(video->seconds, 2, 0.1);
    EXPECT_NEAR(audio->seconds, 2, 0.2);
}

TEST_F(FakeSource, AConversionWithoutPicturesFails)
{
    Convert(TwoSeconds(false));
    EXPECT_EQ(m_reports.Count(CAVConvert::kEnd), 0);
    EXPECT_EQ(m_reports.Count(CAVConvert::kFailed), 1);
}
