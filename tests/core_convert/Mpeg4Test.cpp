// A single MPEG-4 Visual channel cannot be copied into an MP4 of H.264: it
// is decoded and encoded again. Served by the fake plug-in, which tells the
// codec.

#include "ConvertFixture.h"
#include "FakeRecording.h"
#include "ProgramFolder.h"
#include "VideoEncoder.h"

#include <cstring>

using namespace converttest;

TEST(Mpeg4Source, IsEncodedAgainAsH264)
{
    // The manager loads from a program folder that holds only the fake plug-in, so the recording
    // below is read through it.
    coretest::ProgramFolder program;
    program.AddPlugin("avfile_fake", "libmerrow_fake.so");
    auto manager = coretest::LoadedManager(program);

    fakeformat::FakeRecording recording;
    // MPEG-4 Visual video and no sound, with 50 encoded pictures placed from beginPts on; the end
    // lies 2000000 past the start, matching durationMs of 2000.
    recording.videoCodec = VIDEO_CODEC_MPEG4;
    recording.audioCodec = AUDIO_CODEC_NONE;
    recording.beginPts = 10000000;
    recording.durationMs = 2000;
    recording.endPts = recording.beginPts + 2000000;
    for (const auto& picture : testkit::EncodeVideo({.codec = testkit::VideoCodec::Mpeg4}, 50))
        recording.frames.push_back({picture.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO,
                                    recording.beginPts + picture.pts, picture.bytes});
    testsupport::TempDir dir;
    char files[1][MAX_PATH] = {};
    // The fake format's own helper builds the file name, so the name follows that format's
    // pattern.
    const std::string path = dir.Folder() + fakeformat::FakeFileName(0, 2024, 3, 1, 10, 0, 0);
    testsupport::WriteFile(path, fakeformat::EncodeFakeRecording(recording));
    std::strncpy(files[0], path.c_str(), MAX_PATH - 1);

    CAVConvert job(manager.get());
    const int channels[1] = {0};
    int width = 0, height = 0;
    // Opening one file on channel 0 reports the picture size read from the source, 64 by 48.
    ASSERT_EQ(job.OpenConvert("libmerrow_fake.so", files, channels, 1, 0, 0, nullptr, 0, &width, &height), 0);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    Reports reports;
    job.SetCallBack(&reports, &Reports::Take);
    const std::string out = dir.Folder() + "out.mp4";
    // Conversion runs on a worker, so its end is awaited through the reports callback before
    // CloseConvert.
    ASSERT_EQ(job.StartConvert(0, 2000, out.c_str(), 40), 0);
    ASSERT_TRUE(reports.WaitForEnd());
    job.CloseConvert();

    const std::vector<Stream> streams = ReadMp4(out);
    const Stream* video = Find(streams, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    // The codec differs from the source's, so the pictures were decoded and encoded again; all 50
    // must arrive, and there must be no audio track.
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->width, 64);
    EXPECT_EQ(video->height, 48);
    EXPECT_EQ(video->packets, 50);
    EXPECT_EQ(Find(streams, AVMEDIA_TYPE_AUDIO), nullptr);
}
