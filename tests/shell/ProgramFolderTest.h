#pragma once

// Window tests over the program folder the build made (its theme, settings
// and language texts) in user folders of their own: the picture library
// started, the screen at 96 DPI, and message boxes answered OK and kept in
// m_messages instead of shown. Save draws a window into the build folder's
// screenshots/ for a look. The target defines ZV_BINARY_DIR.

#include "GlobalFont.h"
#include "ImgBase.h"
#include "MsgBox.h"
#include "PathManager.h"
#include "QtTestSupport.h"
#include "ShellTestSupport.h"

#include <filesystem>
#include <vector>

namespace testsupport {

class ProgramFolderTest : public UserFoldersTest
{
protected:
    static std::string ProgramFolder() { return ZV_BINARY_DIR "/bin/"; }

    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
        SetScreenDpi(96);
        CPathManager::ReloadInstance(ProgramFolder());
        CSetting::GetInstance()->Load({ProgramFolder() + "ZorvanePlayer"}, ProgramFolder());
        m_previousHandler = SetMessageBoxHandler([this](const QString& text, UINT) {
            m_messages.push_back(text);
            return mfcx::kIdOk;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(m_previousHandler);
        UserFoldersTest::TearDown();
    }

    static void Save(QWidget& window, const char* name)
    {
        std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
        EXPECT_TRUE(Grab(window).save(QString(ZV_BINARY_DIR "/screenshots/") + name));
    }

    std::vector<QString> m_messages;

private:
    MessageBoxHandler m_previousHandler;
};

} // namespace testsupport
