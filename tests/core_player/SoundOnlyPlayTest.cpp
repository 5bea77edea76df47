// Recordings whose pictures the player does not decode but whose sound it
// does (MJPEG video with AAC sound in MP4, MPEG-4 part 2 video with PCM in
// ASF), played by a group with their sound on: the sound layer is pulled by
// hand and the clock moves on as the sound is heard, as a sound device
// drives it. Every beep is heard at its time to the last, the group ends
// just after the last sound, and it lasts as long as its sound.

#include "FennardTest.h"
#include "FfmpegMp4.h"
#include "MediaCheck.h"
#include "PartnerFile.h"
#include "PlayerFixture.h"
#include "SoundFrames.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace playertest;

namespace {

namespace fs = std::filesystem;

// The sound as heard, each pull with the group's clock when it began.
struct Heard
{
    int rate = 0;
    int channels = 0;
    struct Pull
    {
        int64_t clockUs = 0;
        std::vector<int16_t> pcm; // interleaved
    };
    std::vector<Pull> pulls;

    // Where the first channel rises above a tenth of full scale after a
    // tenth of a second below it (a beep's onset), ms on the group's clock.
    std::vector<double> OnsetsMs(int64_t groupStart) const
    {
        std::vector<double> onsets;
        size_t quiet = SIZE_MAX / 2;
        for (const Pull& pull : pulls) {
            for (size_t i = 0; i < pull.pcm.size() / static_cast<size_t>(channels); ++i) {
                if (std::abs(pull.pcm[i * static_cast<size_t>(channels)]) <= 3276) {
                    ++quiet;
                    continue;
                }
                if (quiet >= static_cast<size_t>(rate / 10))
                    onsets.push_back(static_cast<double>(pull.clockUs - groupStart) / 1000 +
                                     static_cast<double>(i) * 1000 / rate);
                quiet = 0;
            }
        }
        return onsets;
    }
};

struct Recording
{
    std::string plugin;
    std::string path;
};

class SoundOnlyPlay : public GroupFixture
{
protected:
    SoundOnlyPlay()
    {
        m_program.AddPlugin("avfile_mp4", "libmerrow_mp4.so", MP4_PLUGIN);
        m_program.AddPlugin("avfile_brem_asf", "libmerrow_brem_asf.so", BREM_ASF_PLUGIN);
        m_manager = coretest::LoadedManager(m_program);
        FennardUseSoundSink(FennardSoundSink::Manual);
    }
    ~SoundOnlyPlay() override { FennardUseSoundSink(FennardSoundSink::Device); }

    int OpenOne(const Recording& recording)
    {
        char files[1][MAX_PATH] = {};
        std::snprintf(files[0], MAX_PATH, "%s", recording.path.c_str());
        const HWND wnd = RegisterWindow(nullptr, {});
        SetWindowClientSize(wnd, 64, 48);
        m_windows.push_back(wnd);
        m_group = std::make_unique<CMulPlay>(m_manager.get(), [this] { return ReadTick(); });
        const int result = m_group->OpenFile(recording.plugin.c_str(), files, nullptr, &wnd, 1, nullptr, 0, 0);
        if (result == 0) m_group->SetEndCallBack(&m_seen, &Seen::OnEnd);
        return result;
    }

    // Plays from the start with the sound on until the group ends, moving
    // the clock as far as each pull's sound lasts; `at` is asked before
    // each pull, with the play time, for what the user does then.
    Heard Listen(const std::function<void(int playMs)>& at)
    {
        Heard heard;
        EXPECT_EQ(m_group->Play(), 0);
        // The sound is turned on once the channel has read some, as the
        // window turns it on just after play starts.
        EXPECT_TRUE(WaitFor([&] { return m_group->GetPlayer(0)->AudioQueue().GetCount() >= 2; }));
        EXPECT_EQ(m_group->PlaySound(0), 0);
        const int wave = m_group->GetPlayer(0)->GetWave().GetHandle();
        std::vector<uint8_t> buffer;
        int64_t heardUs = 0; // moved on the tick so far, in microseconds
        // The clock stands while nothing comes: the channel reads ahead of
        // it, so sound still to come arrives without the clock moving.
        auto lastSound = std::chrono::steady_clock::now();
        while (m_seen.Ends() == 0) {
            if (std::chrono::steady_clock::now() - lastSound > std::chrono::seconds(5)) {
                ADD_FAILURE() << "no more sound at " << PlayTime() << " ms, and no end";
                break;
            }
            at(PlayTime());
            int rate = 0, channels = 0;
            FennardWaveFormat(wave, &rate, &channels);
            // A tenth of a second at a time.
            buffer.resize(static_cast<size_t>(rate / 10 * channels * 2));
            const int64_t clock = m_group->GetClock();
            const int written = FennardPullWave(wave, buffer.data(), static_cast<int>(buffer.size()));
            if (written <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            lastSound = std::chrono::steady_clock::now();
            // What came before the format settled is not counted.
            if (rate != heard.rate || channels != heard.channels) heard = {rate, channels, {}};
            const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
            heard.pulls.push_back({clock, {samples, samples + written / 2}});
            const int64_t before = heardUs / 1000;
            heardUs += int64_t{written} / 2 / channels * 1000000 / rate;
            Step(static_cast<DWORD>(heardUs / 1000 - before));
        }
        return heard;
    }
};

// A beep of 100 ms at every second.
std::string WriteMp4(const fs::path& folder, int seconds)
{
    const fs::path path = folder / "CH1_N_240301_100000-1.mp4";
    mp4fixture::WriteFfmpegMp4(
        path, {.video = mp4fixture::FfmpegVideo::Mjpeg, .toneHz = 1000, .beepMs = 100, .seconds = seconds});
    return path.string();
}

// MPEG-4 part 2 pictures (bytes the player never decodes) for
// `pictureSeconds`, a key frame every second; 8 kHz PCM in records of 40 ms
// with a beep at every second, for `seconds`.
std::string WriteAsf(const fs::path& folder, int seconds, int pictureSeconds)
{
    const fs::path path = folder / "2021-06-17" / "T081500000000.asf";
    fs::create_directories(path.parent_path());
    bremasffixture::AsfContent content;
    content.otherVideoFourCc = "M4S2";
    for (int i = 0; i < pictureSeconds * 25; ++i) content.video.push_back({testkit::Bytes(300, 0x5A), i % 25 == 0, i * 40000});
    content.sound = bremasffixture::PartnerSound::LinearPcm;
    const std::vector<int16_t> pcm = testkit::MakeTone(8000, 1, 1000, 0.5, static_cast<size_t>(seconds) * 8000, 100);
    for (size_t at = 0; at < pcm.size(); at += 320) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data() + at);
        content.audio.push_back({testkit::Bytes(bytes, bytes + 640), true, static_cast<int64_t>(at) * 125});
    }
    bremasffixture::WriteAsfFile(path, content);
    return path.string();
}

// The whole sound is heard, each beep at the time the file gives it (within
// 5 ms), also after a pause and a seek into the middle of a second; the
// group lasts as long as its sound and ends within a second after its last.
// Long enough that the sound outgrows the audio queue (1,000 frames, 512 KB)
// if it were read all at once.
TEST_F(SoundOnlyPlay, TheSoundIsHeardToItsEndAndTheGroupEndsThere)
{
    struct Case
    {
        const char* name;
        std::string plugin;
        std::function<std::string(const fs::path&)> write;
        int seekFromMs; // -1: played through; else paused there, sought to seekToMs and played on
        int seekToMs;
    };
    const Case cases[] = {
        {"MP4, MJPEG and AAC", "libmerrow_mp4.so", [](const fs::path& f) { return WriteMp4(f, 30); }, -1, 0},
        {"ASF, MPEG-4 part 2 and PCM", "libmerrow_brem_asf.so", [](const fs::path& f) { return WriteAsf(f, 40, 30); }, -1,
         0},
        {"ASF, paused and sought", "libmerrow_brem_asf.so", [](const fs::path& f) { return WriteAsf(f, 20, 20); }, 4500,
         12500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        const std::string path = c.write(folder.Path());
        const testkit::PresentedMedia media = testkit::ReadPresentedMedia(path);
        ASSERT_GE(media.soundOnsetsMs.size(), 20u);
        ASSERT_EQ(OpenOne({c.plugin, path}), 0);
        _tagRecFileInfo info{};
        ASSERT_EQ(m_group->GetFileInfo(&info), 0);
        EXPECT_NEAR(int{info.durationMs}, media.soundEndMs, 50);
        // The search lists it as long as the player opens it.
        std::vector<int> listedMs;
        m_manager->SearchFile(fs::path(path).parent_path().string().c_str(), c.plugin.c_str(), &listedMs,
                              [](const _tagRecGroup* group, void* user) {
                                  static_cast<std::vector<int>*>(user)->push_back(group->durationMs);
                              });
        EXPECT_EQ(listedMs, std::vector<int>{info.durationMs});
        const int64_t groupStart = info.beginPts;

        bool sought = c.seekFromMs < 0;
        const Heard heard = Listen([&](int playMs) {
            if (sought || playMs < c.seekFromMs) return;
            sought = true;
            ASSERT_EQ(m_group->Pause(1), 0);
            // Paused, nothing is heard and the clock stands.
            std::vector<uint8_t> buffer(1600);
            EXPECT_EQ(FennardPullWave(m_group->GetPlayer(0)->GetWave().GetHandle(), buffer.data(), 1600), 0);
            Step(500);
            EXPECT_EQ(PlayTime(), playMs);
            ASSERT_EQ(m_group->SetPlayTime(c.seekToMs), 0);
            ASSERT_EQ(m_group->Pause(0), 0);
        });
        ASSERT_EQ(m_seen.Ends(), 1);
        const int64_t endMs = (m_group->GetClock() - groupStart) / 1000;

        std::vector<double> expected;
        for (const int64_t ms : media.soundOnsetsMs) {
            if (c.seekFromMs < 0 || ms < c.seekFromMs || ms >= c.seekToMs) expected.push_back(static_cast<double>(ms));
        }
        const std::vector<double> onsets = heard.OnsetsMs(groupStart);
        ASSERT_EQ(onsets.size(), expected.size()) << testing::PrintToString(onsets);
        for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], expected[i], 5) << i;
        // The clock passed the last sound, as far as the group lasts.
        EXPECT_GE(endMs, int{info.durationMs});
        EXPECT_LE(endMs, media.soundEndMs + 1000);

        m_group.reset();
        m_seen.ends = 0;
    }
}

} // namespace

// A channel with nothing to play (pictures that do not decode, sound of a
// codec the player does not decode) still ends, 3 s after play starts.
TEST_F(SoundOnlyPlay, AChannelWithNothingToPlayEndsThreeSecondsAfterItsStart)
{
    const auto recording = [](int32_t type, int16_t audioCodec) {
        fakeformat::FakeRecording r;
        r.beginPts = kBase;
        r.durationMs = 2000;
        r.endPts = kBase + 1960000;
        r.audioCodec = audioCodec;
        for (int i = 0; i < 50; ++i) r.frames.push_back({type, kBase + i * kFrameUs, std::vector<uint8_t>(320, 0x5A)});
        return r;
    };
    const std::pair<const char*, fakeformat::FakeRecording> cases[] = {
        {"pictures that do not decode", recording(REC_FRAME_KEY_VIDEO, 0)},
        {"sound not decoded", recording(REC_FRAME_AUDIO, AUDIO_CODEC_NOT_DECODED)},
    };
    for (const auto& [name, r] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(OpenRecordings({r}), 0);
        ASSERT_EQ(m_group->Play(), 0);
        ASSERT_TRUE(DriveUntil([&] { return m_seen.Ends() > 0; }));
        const int64_t endMs = (m_group->GetClock() - kBase) / 1000;
        EXPECT_NEAR(endMs, 3000, 100);
        m_group.reset();
        m_seen.ends = 0;
    }
}
