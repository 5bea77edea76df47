// The bridges to the core: a player and a conversion, with the real core
// and the demo recordings.

#include "AVConvertor.h"
#include "AVPlayer.h"
#include "FakeRecording.h"
#include "Language.h"
#include "PlayTestSupport.h"
#include "Setting.h"

#include <atomic>
#include <cstring>

namespace {

using apptest::Demo;

// Drives the player and conversion bridges against the real core, using the demo recordings and a
// password-locked recording written during the test. Each test builds its own CAVPlayer or
// CAVConvertor. The fixture's m_answer sets how confirmation boxes are answered, and the tests
// read back the box texts shown from m_boxes. Play, capture and conversion wait in
// testsupport::ProcessUntil with long limits, so a slow machine is not a failure. The password
// test steers opening through SetPasswordPrompt and the settings store, so the order of
// SetPasswordSave and AddPassword decides what stays remembered.
class Bridge : public apptest::ProgramTest
{
protected:
    // The first demo recording's four channels.
    void FillGroup(char (*files)[MAX_PATH], int* channels, int count)
    {
        // Every slot gets the same first demo file and only the channel differs, 0 to count-1, so
        // a group of four opens one recording on four channels.
        for (int i = 0; i < count; ++i) {
            // The demo path plus its terminator must fit in MAX_PATH, since strcpy writes into the
            // fixed row unbounded.
            std::strcpy(files[i], Demo().recordings[0].path.c_str());
            channels[i] = i;
        }
    }
};

TEST_F(Bridge, AClosedPlayerAnswers)
{
    // A player that was never opened: the queries answer false or zero, while the setters still
    // take their values.
    CAVPlayer player;
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Pause(1));
    EXPECT_FALSE(player.IsPause());
    EXPECT_EQ(player.GetPlayTime(), 0);
    EXPECT_EQ(player.GetFileDuration(), 0);
    EXPECT_FALSE(player.IsSoundOff());
    // SetFrameMode echoes the mode passed, yet GetFrameMode stays 0 until a group is open.
    EXPECT_EQ(player.SetFrameMode(1), 1);
    EXPECT_EQ(player.GetFrameMode(), 0) << "kept while closed";
    EXPECT_EQ(player.SetDxva2Mode(1), 1);
    EXPECT_EQ(player.PlayOneFrame(0, 0), 0);
    EXPECT_TRUE(player.Capture(0, "/tmp/never", 5)) << "an unknown type captures nothing, and answers true";
    EXPECT_FALSE(player.Capture(0, "/tmp/never", 1));
    EXPECT_FALSE(player.SetPlayRate(3));
    EXPECT_EQ(player.GetPlayRate(), 3) << "the rate is kept for the next group";
}

// Stepping past the fastest or slowest rate shows a box; confirming resets the rate to normal (0),
// cancelling leaves it and makes the call answer false.
TEST_F(Bridge, PastTheFastestOrSlowestRateTheUserIsAsked)
{
    CAVPlayer player;
    player.SetPlayRate(6);
    m_answer = mfcx::kIdCancel;
    EXPECT_FALSE(player.PlayFast());
    EXPECT_EQ(player.GetPlayRate(), 6);
    // With OK the rate at 6 wraps back to 0 instead of climbing further.
    m_answer = mfcx::kIdOk;
    player.PlayFast();
    EXPECT_EQ(player.GetPlayRate(), 0);
    // The slow end behaves the same, still answered with OK.
    player.SetPlayRate(-6);
    player.PlaySlow();
    EXPECT_EQ(player.GetPlayRate(), 0);
    CLanguage* language = CLanguage::GetInstance();
    // Three boxes: TooFast for the cancelled try and for the accepted one, then TooSlow for the
    // step below -6.
    EXPECT_EQ(m_boxes, (std::vector<QString>{language->GetString(LangId::TooFast), language->GetString(LangId::TooFast),
                                             language->GetString(LangId::TooSlow)}));
    // Inside the range a step just adds one, 2 to 3, and shows no box, so m_boxes stays at three.
    player.SetPlayRate(2);
    player.PlayFast();
    EXPECT_EQ(player.GetPlayRate(), 3);
    EXPECT_EQ(m_boxes.size(), 3u);
}

TEST_F(Bridge, APlayerOpensPlaysAndCapturesAGroup)
{
    char files[4][MAX_PATH] = {};
    int channels[4] = {};
    FillGroup(files, channels, 4);
    std::vector<std::unique_ptr<mfcx::Wnd>> windows;
    // Each pane gets its own 160x90 window, and its handle goes to the core as that channel's
    // drawing target.
    HWND ids[4] = {};
    for (HWND& id : ids) {
        windows.push_back(std::make_unique<mfcx::Wnd>());
        windows.back()->Create(nullptr, mfcx::Rect(0, 0, 160, 90), 0, false);
        id = windows.back()->GetSafeHwnd();
    }
    CAVPlayer player;
    // The plug-in name is set before OpenFile, and GetPluginName afterwards returns it unchanged.
    player.SetPluginName("libmerrow_dax.so");
    ASSERT_EQ(player.OpenFile(files, channels, ids, 4, 1), 0);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_STREQ(player.GetPluginName(), "libmerrow_dax.so");
    EXPECT_EQ(player.GetFileDuration(), 3960) << "from the first picture to the last";
    _tagRecFileInfo info{};
    EXPECT_TRUE(player.GetFileInfo(&info));
    EXPECT_EQ(info.start.wHour, Demo().recordings[0].hour);

    EXPECT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.PlaySound(0));
    EXPECT_FALSE(player.IsSoundOff());
    // Half a second played and the second pane's first picture shown,
    // however loaded the machine.
    int width = 0;
    int height = 0;
    // Waits up to 60 s, ending as soon as 500 ms have played and pane 1 reports a non-zero picture
    // size.
    EXPECT_TRUE(testsupport::ProcessUntil(
        [&] { return player.GetPlayTime() >= 500 && player.GetVideoSize(1, &width, &height) && width > 0; },
        60000));
    // The size is the recording's picture size, 320x180, not that of the 160x90 window.
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(320, 180));

    // Type 2 writes both pictures beside the name given, with its extension.
    testsupport::TempDir pictures;
    const std::string base = pictures.Folder() + "shot.x";
    EXPECT_TRUE(player.Capture(1, base.c_str(), 2));
    EXPECT_GT(std::filesystem::file_size(base + ".jpg"), 0u);
    EXPECT_GT(std::filesystem::file_size(base + ".bmp"), 0u);
    const std::wstring wide = std::filesystem::path(pictures.Folder() + "wide.jpg").wstring();
    EXPECT_TRUE(player.CaptureW(0, wide.c_str(), 1));
    // 260 characters plus the folder are longer than the core's name buffer, so the call answers
    // false with no file written.
    EXPECT_FALSE(player.Capture(0, (pictures.Folder() + std::string(260, 'n')).c_str(), 2))
        << "a name too long for the core is refused, never cut";

    // While open, a frame step answers 1, where the closed player answered 0.
    EXPECT_EQ(player.PlayOneFrame(0, 0), 1);
    EXPECT_TRUE(player.IsPause()) << "a frame step pauses";
    // Stop ends playing but keeps the group open; only CloseFile releases it.
    EXPECT_TRUE(player.Stop());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsOpen());
    player.CloseFile();
    EXPECT_FALSE(player.IsOpen());
    // info still holds the earlier values here, so a zero duration afterwards shows that the
    // failing call cleared it.
    EXPECT_FALSE(player.GetFileInfo(&info));
    EXPECT_EQ(info.durationMs, 0) << "cleared, not left as it was";
}

TEST_F(Bridge, AConversionWritesItsFile)
{
    // A convertor never opened: setting a callback and stopping succeed and do nothing, while
    // starting fails.
    CAVConvertor closed;
    EXPECT_TRUE(closed.SetConvertCallBack(nullptr, nullptr));
    EXPECT_TRUE(closed.StopConvert());
    EXPECT_FALSE(closed.StartConvert(0, 1000, "/tmp/never.mp4", 0));

    char files[1][MAX_PATH] = {};
    int channels[1] = {};
    FillGroup(files, channels, 1);
    int widths[1] = {};
    int heights[1] = {};
    CAVConvertor convertor;
    // Opening fills widths and heights with each channel's picture size; the demo channel is 320
    // wide.
    ASSERT_EQ(convertor.OpenConvert("libmerrow_dax.so", files, channels, 1, 0, 0, widths, heights), 0);
    EXPECT_EQ(widths[0], 320);
    // Static so the capture-free callback can reach it, atomic so its write is seen by the waiting
    // loop, and reset since the static outlives one run.
    static std::atomic<int> ended{0};
    ended = 0;
    // The test expects type 1; type 3 also ends the wait, so that case fails on the check below
    // instead of timing out.
    convertor.SetConvertCallBack(nullptr, [](int type, int, void*) {
        if (type == 1) ended = 1;
        if (type == 3) ended = 3;
    });
    testsupport::TempDir output;
    const std::wstring path = std::filesystem::path(output.Folder() + "clip.mp4").wstring();
    // Converts from 0 to 1000 into clip.mp4, passing the wide form of the path.
    ASSERT_TRUE(convertor.StartConvertW(0, 1000, path.c_str(), 0));
    ASSERT_TRUE(testsupport::ProcessUntil([] { return ended != 0; }, 30000));
    EXPECT_EQ(ended, 1);
    convertor.StopConvert();
    convertor.CloseConvert();
    EXPECT_FALSE(convertor.IsOpen());
    // After CloseConvert the written file must be larger than 1000 bytes.
    EXPECT_GT(std::filesystem::file_size(output.Path() / "clip.mp4"), 1000u);
}

// A recording locked with a password, of the test plug-in.
std::string WriteLockedRecording(const testsupport::TempDir& folder, const std::string& password)
{
    // A fake-format recording flagged as locked, 1000 ms long, whose first and last timestamps are
    // 960000 apart.
    fakeformat::FakeRecording r;
    r.flags = fakeformat::kFlagPassword;
    r.password = password;
    r.durationMs = 1000;
    r.beginPts = 5000000;
    r.endPts = 5960000;
    r.start = SYSTEMTIME{2019, 3, 4, 7, 8, 5, 9, 0};
    // The name is built from channel 0 and the same start time as r.start.
    const std::string path = folder.Folder() + fakeformat::FakeFileName(0, 2019, 3, 7, 8, 5, 9);
    testsupport::WriteFile(path, fakeformat::EncodeFakeRecording(r));
    return path;
}

TEST_F(Bridge, ALockedRecordingIsAskedForItsPasswordUntilItOpensOrTheUserGivesUp)
{
    testsupport::TempDir folder;
    char files[1][MAX_PATH] = {};
    std::strcpy(files[0], WriteLockedRecording(folder, "4711").c_str());
    int channels[1] = {};
    CSetting* setting = CSetting::GetInstance();
    // With SAVE off, the passwords added during an open are not kept afterwards.
    setting->SetPasswordSave(0);

    // The prompt gives a wrong password, then the right one, as the
    // password dialog does: into the settings store.
    std::vector<std::string> answers{"0000", "4711"};
    int asked = 0;
    // Each call stores the next answer through AddPassword and returns true; once the answers run
    // out it returns false, which OpenFile takes as the user giving up.
    SetPasswordPrompt([&] {
        if (asked >= static_cast<int>(answers.size())) return false;
        CSetting::PasswordEntry entry{};
        // entry starts zeroed, so a shorter answer leaves the rest of the entry zero.
        std::memcpy(entry.data(), answers[asked].data(), answers[asked].size());
        ++asked;
        setting->AddPassword(entry);
        return true;
    });
    CAVPlayer player;
    player.SetPluginName("libmerrow_fake.so");
    EXPECT_EQ(player.OpenFile(files, channels, nullptr, 1, 1), 0);
    EXPECT_TRUE(player.IsOpen());
    // Two prompts: 0000 fails, then 4711 opens.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(setting->GetPasswordCount(), 0) << "with SAVE off nothing stays remembered, also after an open";

    // The user gives up: the locked answer, and nothing open.
    asked = 0;
    answers = {"0000"};
    // 2 is the answer for a locked file that stayed locked; the single prompt failed and the
    // second one gave up, so asked is 1.
    EXPECT_EQ(player.OpenFile(files, channels, nullptr, 1, 1), 2);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(asked, 1);
    int widths[1] = {};
    int heights[1] = {};
    CAVConvertor convertor;
    asked = 0;
    // OpenConvert prompts the same way and gives the same 2 when the user gives up.
    EXPECT_EQ(convertor.OpenConvert("libmerrow_fake.so", files, channels, 1, 0, 0, widths, heights), 2);
    EXPECT_FALSE(convertor.IsOpen());
    EXPECT_EQ(asked, 1);

    // A password remembered with SAVE on opens at once and stays.
    setting->SetPasswordSave(1);
    CSetting::PasswordEntry right{};
    std::memcpy(right.data(), "4711", 4);
    setting->AddPassword(right);
    asked = 0;
    EXPECT_EQ(player.OpenFile(files, channels, nullptr, 1, 1), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(setting->GetPasswordCount(), 1);
}

} // namespace
