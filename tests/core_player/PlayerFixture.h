#pragma once

// Playback groups over fake recordings: a temporary program folder with the
// fake plug-in, recordings of real H.264 pictures (and, where asked, sound
// and information frames) written into a temporary folder, a tick source the
// test moves by hand, and what the group hands out: decoded pictures per
// channel, information frames and end calls.

#include "AVFileMgr.h"
#include "FakeRecording.h"
#include "InfoFrame.h"
#include "MulPlay.h"
#include "Player.h"
#include "ProgramFolder.h"
#include "VideoEncoder.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace playertest {

inline constexpr int64_t kBase = 10000000; // the first channel's beginPts
inline constexpr int64_t kFrameUs = 40000; // 25 frames per second
inline constexpr int kGop = 10;            // a key frame every 400 ms
inline const char kPlugin[] = "libmerrow_fake.so";

// 64 x 48 H.264 pictures, encoded once per test program.
inline const std::vector<testkit::MediaFrame>& Pictures()
{
    static const std::vector<testkit::MediaFrame> frames =
        testkit::EncodeVideo(testkit::VideoOptions{.gop = kGop}, 75);
    return frames;
}

struct RecordingSpec
{
    int frames = 50;
    int64_t offsetUs = 0;       // begin after kBase
    int durationMs = 0;         // 0: the frames' length
    int16_t audioCodec = 0;     // 0: no sound frames
    int audioBytes = 320;       // one sound frame per picture when audioCodec is set
    bool infoFrames = false;    // one information frame 20 ms after every key frame
    int paddedKey = -1;
    std::vector<uint8_t> keyPadding{}; // appended to picture `paddedKey`
};

// A recording of spec.frames pictures at kBase + offset + i * 40 ms.
inline fakeformat::FakeRecording MakeRecording(const RecordingSpec& spec)
{
    fakeformat::FakeRecording r;
    r.beginPts = kBase + spec.offsetUs;
    r.durationMs = spec.durationMs != 0 ? spec.durationMs : spec.frames * static_cast<int>(kFrameUs / 1000);
    r.endPts = r.beginPts + (spec.frames - 1) * kFrameUs;
    r.audioCodec = spec.audioCodec;
    for (int i = 0; i < spec.frames; ++i) {
        const testkit::MediaFrame& picture = Pictures()[static_cast<size_t>(i)];
        const int64_t pts = r.beginPts + i * kFrameUs;
        fakeformat::FakeFrame frame{picture.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts, picture.bytes};
        if (i == spec.paddedKey) frame.bytes.insert(frame.bytes.end(), spec.keyPadding.begin(), spec.keyPadding.end());
        r.frames.push_back(frame);
        if (spec.audioCodec != 0)
            r.frames.push_back({REC_FRAME_AUDIO, pts, std::vector<uint8_t>(static_cast<size_t>(spec.audioBytes), 7)});
        if (spec.infoFrames && picture.key) {
            testkit::InfoFrameContent info;
            info.gps = testkit::GpsSample{.speedHundredths = static_cast<int16_t>(i), .longitude = 1.0 * i};
            r.frames.push_back({REC_FRAME_INFO, pts + 20000, testkit::BuildInfoFrame(info)});
        }
    }
    return r;
}

// Milliseconds of a pts after kBase.
inline int Ms(int64_t pts)
{
    return static_cast<int>((pts - kBase) / 1000);
}

// Polls until the condition holds; false after the time-out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the group handed out, as milliseconds after kBase.
struct Seen
{
    std::mutex lock;
    std::vector<std::vector<int>> pictures = std::vector<std::vector<int>>(kMaxPlayChannels);
    std::vector<std::pair<int, int>> infoFrames; // (channel, ms)
    int ends = 0;
    std::vector<size_t> picturesAtFirstEnd;

    std::vector<int> PicturesOf(int channel)
    {
        std::lock_guard guard(lock);
        return pictures[static_cast<size_t>(channel)];
    }
    size_t CountOf(int channel)
    {
        std::lock_guard guard(lock);
        return pictures[static_cast<size_t>(channel)].size();
    }
    int Ends()
    {
        std::lock_guard guard(lock);
        return ends;
    }
    void Clear()
    {
        std::lock_guard guard(lock);
        for (auto& list : pictures) list.clear();
        infoFrames.clear();
    }

    static int __stdcall OnPicture(int channel, const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int,
                                   int64_t pts, int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        seen->pictures[static_cast<size_t>(channel)].push_back(Ms(pts));
        return 0;
    }
    static void __stdcall OnInfo(int channel, const char*, int, int64_t pts, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        seen->infoFrames.emplace_back(channel, Ms(pts));
    }
    static int __stdcall OnEnd(int, void* user)
    {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard guard(seen->lock);
        if (seen->ends++ == 0)
            for (const auto& list : seen->pictures) seen->picturesAtFirstEnd.push_back(list.size());
        return 0;
    }
};

// A group over recordings written for the test, on a tick the test moves.
class GroupFixture : public ::testing::Test
{
protected:
    GroupFixture()
    {
        m_program.AddPlugin("avfile_fake", kPlugin);
        m_manager = coretest::LoadedManager(m_program);
    }
    ~GroupFixture() override
    {
        m_group.reset();
        for (HWND wnd : m_windows) UnregisterWindow(wnd);
    }

    // Writes the recordings and opens them as one group, with every
    // callback of the group observed; 0 or the open's code.
    int Open(const std::vector<RecordingSpec>& specs)
    {
        std::vector<fakeformat::FakeRecording> recordings;
        for (const RecordingSpec& spec : specs) recordings.push_back(MakeRecording(spec));
        return OpenRecordings(recordings);
    }

    int OpenRecordings(const std::vector<fakeformat::FakeRecording>& recordings)
    {
        auto files = std::make_unique<char[][MAX_PATH]>(recordings.size());
        std::vector<HWND> windows;
        for (size_t i = 0; i < recordings.size(); ++i) {
            const std::string path =
                m_recordings.Folder() + fakeformat::FakeFileName(static_cast<int>(i), 2024, 3, 1, 10, 0, 0);
            testsupport::WriteFile(path, fakeformat::EncodeFakeRecording(recordings[i]));
            std::snprintf(files[i], MAX_PATH, "%s", path.c_str());
            const HWND wnd = RegisterWindow(nullptr, {});
            SetWindowClientSize(wnd, 64, 48);
            m_windows.push_back(wnd);
            windows.push_back(wnd);
        }
        m_group = std::make_unique<CMulPlay>(m_manager.get(), [this] { return ReadTick(); });
        const int result = m_group->OpenFile(kPlugin, files.get(), nullptr, windows.data(),
                                             static_cast<int>(recordings.size()), nullptr, 0, 0);
        if (result != 0) return result;
        m_group->SetEndCallBack(&m_seen, &Seen::OnEnd);
        m_group->SetBFrameCallBack(&m_seen, &Seen::OnInfo);
        for (int i = 0; i < m_group->GetCount(); ++i) m_group->GetPlayer(i)->SetDecCallBack(&m_seen, &Seen::OnPicture);
        return 0;
    }

    void Advance(DWORD ms) { m_tick += ms; }

    // Waits until the group's clock has taken every tick moved so far: the
    // clock thread reads the tick, then moves the clock under the group's
    // lock, so its second read after this call comes after the clock moved.
    bool WaitForClockToTakeTheTick()
    {
        const int reads = m_clockReads.load();
        return WaitFor([&] { return m_clockReads.load() >= reads + 2; });
    }

    int PlayTime()
    {
        int ms = -1;
        m_group->GetPlayTime(&ms);
        return ms;
    }

    // Whether, in forward play, every channel that showed a picture has
    // shown those due on the clock, or ended: a channel that falls behind a
    // running clock skips to a key frame, which a test of every picture must
    // not bring about.
    bool ChannelsKeepUp()
    {
        constexpr int64_t kFrameUs = 40000;
        if (m_group->GetDirection() != CMulPlay::kForward) return true;
        const int64_t clock = m_group->GetClock();
        for (int i = 0; i < m_group->GetCount(); ++i) {
            CPlayer* player = m_group->GetPlayer(i);
            const int64_t shown = player->GetLastShownPts();
            if (shown != 0 && shown + kFrameUs < clock && player->IsEnd() == 0) return false;
        }
        return true;
    }

    // Moves the tick on by stepMs, then waits until the clock took it and
    // the channels kept up with it (a second at most).
    void Step(DWORD stepMs)
    {
        Advance(stepMs);
        WaitForClockToTakeTheTick();
        WaitFor([&] { return ChannelsKeepUp(); }, 1000);
    }

    // Moves the tick on in small steps until the condition holds.
    bool DriveUntil(const std::function<bool()>& condition, DWORD stepMs = 20)
    {
        return WaitFor([&] {
            if (condition()) return true;
            Step(stepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        });
    }

    // Moves the tick on by tickMs in small steps and waits until the clock
    // has taken it.
    bool AdvanceTo(int playTimeMs, DWORD tickMs)
    {
        constexpr DWORD kStepMs = 20;
        for (DWORD moved = 0; moved < tickMs; moved += kStepMs)
            Step(std::min(kStepMs, tickMs - moved));
        return WaitFor([&] { return PlayTime() == playTimeMs; }, 5000);
    }

    DWORD ReadTick()
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        const std::string_view thread(name);
        if (thread == "group clock") ++m_clockReads;
        if (thread.starts_with("ch") && thread.ends_with(" play")) ++m_playReads;
        return m_tick.load();
    }

    coretest::ProgramFolder m_program;
    std::unique_ptr<CAVFileMgr> m_manager;
    testsupport::TempDir m_recordings;
    std::atomic<DWORD> m_tick = 1000;
    std::atomic<int> m_clockReads = 0; // ticks read by the group's clock thread
    std::atomic<int> m_playReads = 0;  // ticks read by the channels' play threads
    Seen m_seen;
    std::vector<HWND> m_windows;
    std::unique_ptr<CMulPlay> m_group;
};

// The pictures 0, 40, 80, ... up to `lastMs`.
inline std::vector<int> Sequence(int firstMs, int lastMs)
{
    std::vector<int> out;
    for (int ms = firstMs; ms <= lastMs; ms += static_cast<int>(kFrameUs / 1000)) out.push_back(ms);
    return out;
}

} // namespace playertest
