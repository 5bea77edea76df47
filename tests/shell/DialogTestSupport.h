#pragma once

// Tests of the program's dialogs run over the program folder the build made
// (its theme, language texts and shipped settings), in user folders of
// their own, with message boxes answered by the test and written down, and
// save what they draw into the build folder's screenshots/ for a look.

#include "GlobalFont.h"
#include "ImgBase.h"
#include "MsgBox.h"
#include "PathManager.h"
#include "QtTestSupport.h"
#include "ShellTestSupport.h"

#include <filesystem>
#include <vector>

namespace testsupport {

inline const std::string kProgramFolder = ZV_BINARY_DIR "/bin/";

class DialogTest : public UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
        SetScreenDpi(96);
        CPathManager::ReloadInstance(kProgramFolder);
        CSetting::GetInstance()->Load({kProgramFolder + "ZorvanePlayer"}, kProgramFolder);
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
    static QString Text(LangId id) { return CLanguage::GetInstance()->GetString(id); }

    std::vector<QString> m_messages;

private:
    MessageBoxHandler m_previousHandler;
};

} // namespace testsupport
