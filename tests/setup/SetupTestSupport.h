#pragma once

// The setup dialogs' tests run over the program folder the build made (its
// theme, language texts and shipped settings), in user folders of their own,
// with message boxes answered by the test and written down.

#include "ControlId.h"
#include "Dialog.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "MsgBox.h"
#include "PathManager.h"
#include "QtTestSupport.h"
#include "ShellTestSupport.h"

#include <filesystem>
#include <vector>

namespace setuptest {

inline const std::string kProgramFolder = ZV_BINARY_DIR "/bin/";

class SetupDialogs : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
        SetScreenDpi(96);
        CPathManager::ReloadInstance(kProgramFolder);
        LoadSettings();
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

    // The store read again from the files, as at the next start.
    static CSetting& LoadSettings()
    {
        CSetting::ReleaseSetting();
        CSetting* setting = CSetting::GetInstance();
        setting->Load({kProgramFolder + "ZorvanePlayer"}, kProgramFolder);
        return *setting;
    }
    std::string SettingsFile() const { return ConfigFolder() + "Player.ini"; }

    static void Save(QWidget& window, const char* name)
    {
        std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
        EXPECT_TRUE(testsupport::Grab(window).save(QString(ZV_BINARY_DIR "/screenshots/") + name));
    }
    static QString Text(LangId id) { return CLanguage::GetInstance()->GetString(id); }

    std::vector<QString> m_messages;

private:
    MessageBoxHandler m_previousHandler;
};

template <typename Control> Control* Item(QWidget& dialog, UINT id)
{
    auto* control = dynamic_cast<Control*>(mfcx::GetDlgItem(&dialog, id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

} // namespace setuptest
