#pragma once

// The curve windows' tests run in a program folder of their own: the
// shipped settings and language files, and a small theme of solid-coloured
// pictures under the skin's names, so that a pixel tells which picture a
// window drew (or the default theme the build draws, for the renders a
// reviewer looks at). The user's folders are temporary, the settings store is
// loaded from that program folder, the DPI is 96 and the picture library is
// started. Helpers draw a window into a picture and find colours in it.

#include "AVFileContract.h"
#include "DC.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "Language.h"
#include "PrivateProfile.h"
#include "QtTestSupport.h"
#include "Setting.h"
#include "ShellTestSupport.h"
#include "SkinNames.h"
#include "TestSupport.h"
#include "WndCurveBase.h"
#include "WndTree.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <filesystem>
#include <string>
#include <vector>

namespace curvetest {

inline void SendWheel(QWidget& widget, QPoint pos, int delta)
{
    QWheelEvent event(pos, widget.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

inline constexpr COLORREF kSliderTrack = RGB(200, 200, 200);
inline constexpr COLORREF kSliderThumb = RGB(0, 0, 200);
inline constexpr COLORREF kCursorMark = RGB(0, 200, 0);
inline constexpr COLORREF kEventMark = RGB(255, 128, 0);
inline constexpr COLORREF kTreeBand = RGB(255, 255, 0);

inline void WritePicture(const std::string& path, int width, int height, COLORREF colour)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
}

// The file information of a recording that starts on the day at the time
// and lasts the seconds, its first frame stamped beginPts.
inline _tagRecFileInfo Recording(int year, int month, int day, int hour, int minute, int durationSeconds,
                                 int64_t beginPts)
{
    _tagRecFileInfo info{};
    info.start.wYear = static_cast<WORD>(year);
    info.start.wMonth = static_cast<WORD>(month);
    info.start.wDay = static_cast<WORD>(day);
    info.start.wHour = static_cast<WORD>(hour);
    info.start.wMinute = static_cast<WORD>(minute);
    info.durationMs = durationSeconds * 1000;
    info.beginPts = beginPts;
    return info;
}

class CurveTest : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
        SetScreenDpi(96);

        const std::string program = Program();
        std::filesystem::create_directories(program + "language");
        for (const char* file : {"Player.ini", "MapType.ini"})
            std::filesystem::copy_file(std::string(ZV_SOURCE_DIR "/app/defaults/") + file, program + file);
        for (const char* file : {"english", "chinese"})
            std::filesystem::copy_file(std::string(ZV_SOURCE_DIR "/language/") + file, program + "language/" + file);
        const std::string theme = program + "Theme/";
        if (m_builtTheme) {
            std::filesystem::copy(ZV_BIN_DIR "/Theme", theme, std::filesystem::copy_options::recursive);
        } else {
            WriteTheme(theme);
        }
        CSetting::GetInstance()->Load({"ZorvanePlayer"}, program);
    }

    // Solid pictures under the skin's names.
    static void WriteTheme(const std::string& theme)
    {
        using namespace SkinNames;
        for (const char* name : {kSliderBkLeft, kSliderBkMid, kSliderBkRight})
            WritePicture(theme + name, 5, 10, kSliderTrack);
        for (const char* name : {kSliderThumbLeft, kSliderThumbMid, kSliderThumbRight})
            WritePicture(theme + name, 5, 10, kSliderThumb);
        WritePicture(theme + kTimeScaleThumb, 14, 100, kCursorMark);
        WritePicture(theme + kRoundPoint, 22, 22, kEventMark);
        WritePicture(theme + kTreeSel, 10, 10, RGB(0, 0, 0));
        WritePicture(theme + kTreeNormal, 10, 10, RGB(128, 128, 128));
        for (const char* name : {kTreeItemBkLeft, kTreeItemBkMid, kTreeItemBkRight})
            WritePicture(theme + name, 5, 16, kTreeBand);
        for (const char* name : {kCurveBtn, kCurveBtnSel}) WritePicture(theme + name, 70, 22, RGB(220, 220, 220));
    }

    std::string Program() const { return m_program.Folder(); }
    // A value of the user's Player.ini (read by the getters at each call).
    void SetPlayerValue(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, CSetting::GetInstance()->GetSettingsFile().c_str());
    }
    void SetMapTypeValue(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, CSetting::GetInstance()->GetMapTypeFile().c_str());
    }

    // The default theme the build draws in place of the solid pictures.
    bool m_builtTheme = false;

private:
    testsupport::TempDir m_program;
};

// A click on the tree's item at the position, which must be shown.
inline void ClickItem(CWndTree& tree, CWndTree::Position at)
{
    const mfcx::Rect r = tree.GetGroups()[static_cast<size_t>(at.group)][static_cast<size_t>(at.item)].rect;
    ASSERT_FALSE(r.IsEmpty());
    testsupport::SendMouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(r.left + 30, r.top + 2), Qt::LeftButton);
    testsupport::SendMouse(tree, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(r.left + 30, r.top + 2));
}

// A created window of the size, as a child of nothing (offscreen).
template <typename Window> void CreateAt(Window& window, int width, int height)
{
    ASSERT_TRUE(window.Create(nullptr, mfcx::Rect(0, 0, width, height), 100, true));
    window.resize(width, height);
    ASSERT_TRUE(testsupport::ProcessPosted());
}

// The curve window as it paints.
inline QImage Render(CWndCurveBase& window)
{
    QImage image(window.width(), window.height(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        mfcx::DC dc(&painter);
        window.PaintWindow(dc);
    }
    return image;
}

// A pixel counts as the colour when every channel is within the tolerance
// (line edges are smoothed).
inline bool IsNear(COLORREF pixel, COLORREF colour, int tolerance = 60)
{
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    return near(GetRValue(pixel), GetRValue(colour)) && near(GetGValue(pixel), GetGValue(colour)) &&
           near(GetBValue(pixel), GetBValue(colour));
}

// Whether the rectangle holds a pixel of the colour.
inline bool HasColour(const QImage& image, const mfcx::Rect& area, COLORREF colour, int tolerance = 60)
{
    for (int y = std::max(0, area.top); y < std::min(image.height(), area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(image.width(), area.right); ++x)
            if (IsNear(testsupport::PixelAt(image, x, y), colour, tolerance)) return true;
    return false;
}

// The rows of column x that hold the colour, top to bottom.
inline std::vector<int> RowsOf(const QImage& image, int x, int top, int bottom, COLORREF colour, int tolerance = 60)
{
    std::vector<int> rows;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        if (IsNear(testsupport::PixelAt(image, x, y), colour, tolerance)) rows.push_back(y);
    return rows;
}

// Where test renders are kept for a reviewer to look at.
inline void SaveRender(const QImage& image, const std::string& name)
{
    const std::string folder = ZV_BINARY_DIR "/screenshots/curves/";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString(folder + name + ".png"));
}

} // namespace curvetest
