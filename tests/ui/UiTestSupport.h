#pragma once

// A program folder of the test's own with a small theme: solid-coloured
// pictures under the skin's names, so that a pixel tells which picture a
// window drew, and a color_config.ini when a test gives one. The
// program-wide theme is read from it, the DPI is 96 and the picture library
// is started.

#include "GlobalFont.h"
#include "ImgBase.h"
#include "PathManager.h"
#include "QtTestSupport.h"
#include "SkinNames.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace testsupport {

// A picture of one colour. The name's extension does not matter: the
// picture library reads the content, so PNG keeps the colour exact.
inline void WritePicture(const std::string& path, int width, int height, COLORREF colour)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
}

class SkinTest : public ::testing::Test
{
protected:
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kGreen = RGB(0, 255, 0);
    static constexpr COLORREF kBlue = RGB(0, 0, 255);
    static constexpr COLORREF kYellow = RGB(255, 255, 0);

    void SetUp() override
    {
        CImgBase::SInitGuidPlus();
        SetScreenDpi(96);
        WritePicture(StyleFolder() + SkinNames::kBtnBk, 40, 20, kRed);
        WritePicture(StyleFolder() + SkinNames::kBtnBkOver, 40, 20, kGreen);
        WritePicture(StyleFolder() + SkinNames::kBtnBkUnenable, 40, 20, kBlue);
        WritePicture(StyleFolder() + SkinNames::kDlgBtnExit, 20, 20, kRed);
        WritePicture(StyleFolder() + SkinNames::kDlgBtnExitOver, 20, 20, kGreen);
        Reload();
    }

    void TearDown() override { SetScreenDpi(96); }

    std::string ProgramFolder() const { return m_program.Folder(); }
    std::string StyleFolder() const { return m_program.Folder() + "Theme/Default/"; }
    // The theme read again, with this color_config.ini when it is not empty.
    void Reload(const std::string& colorConfig = {})
    {
        if (!colorConfig.empty()) WriteFile(StyleFolder() + SkinNames::kColorConfig, colorConfig);
        CPathManager::ReloadInstance(ProgramFolder());
    }

private:
    TempDir m_program;
};

} // namespace testsupport
