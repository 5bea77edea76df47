#pragma once

// The program folder of the tests that play through the real core: user
// folders of the test's own, the shipped settings and language files, a
// small theme (solid pictures, so a pixel tells which one a window drew),
// the playback core started once for the process (it finds the program's
// plug-ins and the test plug-in beside the test program), and the demo
// recordings, written once for the process: two days of two recordings of
// four channels, four seconds long.

#include "AVPlay.h"
#include "AppTestSupport.h"
#include "DaxDemo.h"
#include "Dialog.h"
#include "GlobalFont.h"
#include "GpsDataExport.h"
#include "ImgBase.h"
#include "MapLibrary.h"
#include "MapTestSupport.h"
#include "MsgBox.h"
#include "PathManager.h"
#include "PasswordRetry.h"
#include "RecGroupItem.h"
#include "ShellTestSupport.h"
#include "SkinNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace apptest {

namespace fs = std::filesystem;

constexpr COLORREF kVideoBackground = RGB(40, 80, 120);

struct DemoFolder
{
    testsupport::TempDir folder;
    std::vector<daxfixture::DemoRecording> recordings;

    std::string Path() const { return folder.Folder(); }
};

// A demo folder written with the options, kept for the process.
inline const DemoFolder* WriteDemo(const daxfixture::DemoOptions& options)
{
    auto* written = new DemoFolder;
    written->recordings = daxfixture::WriteDemoFolder(written->folder.Path(), options);
    return written;
}

inline const DemoFolder& Demo()
{
    static const DemoFolder* demo = WriteDemo({.recordingsPerDay = 2, .seconds = 4, .width = 320, .height = 180});
    return *demo;
}

// A day of more groups than two pages of previews hold (one channel, one
// second each), written once for the process.
inline const DemoFolder& ManyGroups()
{
    static const DemoFolder* many = WriteDemo({.days = 1,
                                               .recordingsPerDay = 20,
                                               .seconds = 1,
                                               .channels = 1,
                                               .soundChannel = -1,
                                               .width = 176,
                                               .height = 144});
    return *many;
}

// The demo recording as a group of the channels (each read from its one
// file), four seconds long.
inline _tagRecGroupItem GroupOf(const daxfixture::DemoRecording& recording, std::vector<int> channels)
{
    _tagRecGroupItem group{};
    for (size_t i = 0; i < channels.size(); ++i) {
        std::strcpy(group.path[i], recording.path.c_str());
        group.channel[i] = channels[i];
    }
    group.count = static_cast<int>(channels.size());
    group.start.wYear = static_cast<WORD>(recording.year);
    group.start.wMonth = static_cast<WORD>(recording.month);
    group.start.wDay = static_cast<WORD>(recording.day);
    group.start.wHour = static_cast<WORD>(recording.hour);
    group.start.wMinute = static_cast<WORD>(recording.minute);
    group.start.wSecond = static_cast<WORD>(recording.second);
    group.durationMs = 4000;
    return group;
}

// The core and the GPS export library (the main window reads a group's
// readings through it), started once; unloaded when the process ends.
inline void StartCore()
{
    struct Core
    {
        Core()
        {
            AVPLAY_Initialize();
            GpsDataExport_Initialize();
        }
        ~Core() { }
    };
    static Core core;
}

class ProgramTest : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
        SetScreenDpi(96);
        const fs::path program = m_program.Path();
        fs::copy_file(ZV_SOURCE_DIR "/app/defaults/Player.ini", program / "Player.ini");
        fs::create_directories(program / "language");
        for (const char* language : {"english", "chinese"})
            fs::copy_file(fs::path(ZV_SOURCE_DIR "/language") / language, program / "language" / language);
        // The built theme, so the windows look as they ship; the panes' own
        // background is one colour the tests can tell from a picture.
        const fs::path theme = program / SkinNames::kThemeRoot;
        fs::copy(ZV_BINARY_DIR "/bin/Theme", theme, fs::copy_options::recursive);
        fs::remove(theme / SkinNames::kVideoBk);
        WritePicture(theme / SkinNames::kVideoBk, 64, 36, kVideoBackground);
        CPathManager::ReloadInstance(m_program.Folder());
        StartCore();
        LoadSettings({"/opt/zorvane/ZorvanePlayer"});
        m_boxes.clear();
        SetMessageBoxHandler([this](const QString& text, UINT) {
            m_boxes.push_back(text);
            return m_answer;
        });
    }

    void TearDown() override
    {
        // The maps' threads end before the application does, as at the
        // program's end.
        EXPECT_TRUE(testsupport::EndMaps([] { return CMapLibrary::GetInstance().End(); }))
            << "the map's threads run on";
        SetMessageBoxHandler({});
        SetPasswordPrompt({});
        UserFoldersTest::TearDown();
    }

    // The settings loaded again with this command line.
    void LoadSettings(const std::vector<std::string>& args)
    {
        CSetting::ReleaseSetting();
        CSetting::GetInstance()->Load(args, m_program.Folder());
    }

    std::string ProgramFolder() const { return m_program.Folder(); }

    testsupport::TempDir m_program;
    std::vector<QString> m_boxes; // the texts of the message boxes asked for
    int m_answer = mfcx::kIdOk;   // what they answer
};

// The share of pixels of the picture that are not black.
inline double LitShare(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            if (qRed(rgb) + qGreen(rgb) + qBlue(rgb) > 48) ++lit;
        }
    }
    return image.isNull() ? 0.0 : double(lit) / (image.width() * image.height());
}

} // namespace apptest
