// The filter panel's picture button (which picture each state shows, the
// transparent colour, the grey disabled look, the edges) and the buttons'
// tool tips.

#include "ButtonSTEX.h"
#include "CxTovinButton.h"
#include "DayFilterTestSupport.h"
#include "SysColor.h"
#include "TipSmart.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

using testsupport::PixelAt;

// The face colour is what shows through wherever the button draws nothing, including the picture's
// transparent black; light and shadow are the two edge colours that tell a raised button from a
// sunken one.
constexpr COLORREF kFace = mfcx::GetSysColor(mfcx::SysColor::BtnFace);
constexpr COLORREF kLight = mfcx::GetSysColor(mfcx::SysColor::BtnHighlight);
constexpr COLORREF kShadow = mfcx::GetSysColor(mfcx::SysColor::BtnShadow);

// A 20 x 10 picture of one colour with a black 4 x 4 block at its top left.
std::string WritePicture(const testsupport::TempDir& folder, const char* name, QColor colour)
{
    // The pictures differ only in their fill, so one pixel in the middle tells which state's
    // picture was drawn, and the black block shows whether black is treated as transparent.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(colour);
    QPainter(&picture).fillRect(0, 0, 4, 4, Qt::black);
    const std::string path = folder.Folder() + name;
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
    // void and this one returns the path.
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
    return path;
}

class BitmapButton : public testsupport::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        testsupport::ProgramFolderTest::SetUp();
        // Red for hover, green for normal and blue for pressed, matching the argument order that
        // SetBitmaps takes below: hover, normal, pressed, disabled.
        m_hover = WritePicture(m_folder, "hover.bmp", QColor(200, 40, 40));
        m_normal = WritePicture(m_folder, "normal.bmp", QColor(40, 200, 40));
        m_pressed = WritePicture(m_folder, "pressed.bmp", QColor(40, 40, 200));
        // Centring a 20 x 10 picture on this 40 x 22 button gives the offset (40 - 20) / 2 = 10,
        // (22 - 10) / 2 = 6 that the pixel helpers rely on.
        ASSERT_TRUE(m_button.Create(&m_main, mfcx::Rect(0, 0, 40, 22), 401));
    }

    // The picture stands centred: (10, 6) to (30, 16); its black block
    // (10, 6) to (14, 10).
    COLORREF Picture() { return PixelAt(testsupport::Grab(m_button), 20, 12); }
    COLORREF Black() { return PixelAt(testsupport::Grab(m_button), 11, 7); }
    COLORREF Corner(int x, int y) { return PixelAt(testsupport::Grab(m_button), x, y); }
    // Sending Enter or Leave straight to the button changes its hover state without moving a real
    // cursor.
    void Hover(bool in)
    {
        QEvent event(in ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(&m_button, &event);
    }

    testsupport::TempDir m_folder;
    std::string m_hover, m_normal, m_pressed;
    dayfilter::MainWindow m_main;
    CButtonSTEX m_button;
};

TEST_F(BitmapButton, EachStateShowsItsPictureOverTheFace)
{
    m_button.SetBitmaps(m_hover.c_str(), m_normal.c_str(), m_pressed.c_str(), nullptr);
    EXPECT_EQ(Picture(), RGB(40, 200, 40)) << "normal";
    EXPECT_EQ(Black(), kFace) << "black is transparent";
    EXPECT_EQ(Corner(0, 0), kFace) << "a cold flat button has no edge";

    Hover(true);
    EXPECT_EQ(Picture(), RGB(200, 40, 40));
    EXPECT_EQ(Corner(0, 0), kLight) << "raised";
    EXPECT_EQ(Corner(39, 21), kShadow);
    // Held down while hovered, the button shows the pressed picture, and the light and shadow
    // edges swap corners.
    m_button.setDown(true);
    EXPECT_EQ(Picture(), RGB(40, 40, 200));
    EXPECT_EQ(Corner(0, 0), kShadow) << "sunken";
    EXPECT_EQ(Corner(39, 21), kLight);
    m_button.setDown(false);
    Hover(false);
    EXPECT_EQ(Corner(0, 0), kFace);

    // Being selected alone is enough to show the pressed picture.
    m_button.SetSelected(true);
    EXPECT_EQ(Picture(), RGB(40, 40, 200)) << "selected, with the mouse away";
    m_button.SetSelected(false);

    // Without a disabled picture: the hover picture in grey, black still
    // transparent.
    m_button.EnableWindow(false);
    // Luminance weights applied to the red hover picture (200, 40, 40): 59.8 + 23.48 + 4.56 =
    // 87.84, which the cast truncates to 87.
    const BYTE grey = static_cast<BYTE>(0.299 * 200 + 0.587 * 40 + 0.114 * 40);
    EXPECT_EQ(Picture(), RGB(grey, grey, grey));
    EXPECT_EQ(Black(), kFace);
    Hover(true);
    EXPECT_EQ(Picture(), RGB(grey, grey, grey)) << "no hover look while disabled";
    EXPECT_EQ(Corner(0, 0), kFace);
}

TEST_F(BitmapButton, MissingPicturesFallBackToTheHoverOne)
{
    // A normal picture whose file is missing and a null pressed picture both fall back to the
    // hover picture, while the fourth argument supplies a disabled picture of its own.
    m_button.SetBitmaps(m_hover.c_str(), (m_folder.Folder() + "missing.bmp").c_str(), nullptr, m_normal.c_str());
    EXPECT_EQ(Picture(), RGB(200, 40, 40)) << "no normal picture";
    m_button.SetSelected(true);
    EXPECT_EQ(Picture(), RGB(200, 40, 40)) << "selected without a pressed picture";
    m_button.SetSelected(false);
    m_button.EnableWindow(false);
    EXPECT_EQ(Picture(), RGB(40, 200, 40)) << "its own disabled picture";

    m_button.SetBitmaps(nullptr, m_normal.c_str(), m_pressed.c_str(), nullptr);
    m_button.EnableWindow(true);
    // With no hover picture to fall back on, the normal state finds no record (-1), so only the
    // face is painted.
    EXPECT_EQ(m_button.ChooseRecord(false, false, false), -1);
    EXPECT_EQ(Picture(), kFace) << "without a hover picture, none";
}

TEST_F(BitmapButton, TheCaptionLeavesTheWindowTextAndSoTheTip)
{
    // SetTextBitmap moves the window text into the caption and empties the window text, so the tip
    // pass below finds no text on this button.
    m_button.SetWindowText("12-14");
    m_button.SetTextBitmap(nullptr, true, true, 0, 0, RGB(0, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(m_button.GetCaption(), "12-14");
    EXPECT_TRUE(m_button.GetWindowText().isEmpty());
    EXPECT_NEAR(m_button.GetCaptionRect().CenterPoint().x, 20, 1) << "centred";

    CCxTovinButton picture;
    ASSERT_TRUE(picture.Create(&m_main, mfcx::Rect(50, 0, 90, 22), 402));
    picture.SetText("Open");
    QPushButton plain("Plain", &m_main);
    QLabel label("Label", &m_main);
    CTipSmart tips;
    // AddButtonTips gives each button child of the window its own text as a tip: the picture
    // button's text set through SetText and the plain button's label, but not the empty STEX
    // button or the label, which is not a button.
    tips.AddButtonTips(&m_main);
    EXPECT_TRUE(m_button.toolTip().isEmpty());
    EXPECT_EQ(picture.toolTip(), "Open");
    EXPECT_EQ(plain.toolTip(), "Plain");
    EXPECT_TRUE(label.toolTip().isEmpty()) << "buttons only";
    const QString tip = "10:00:00-11:59:59";
    tips.AddTip(&m_button, &tip);
    EXPECT_EQ(m_button.toolTip(), tip);
    // A null tip leaves the button's existing tip in place.
    tips.AddTip(&plain, nullptr);
    EXPECT_EQ(plain.toolTip(), "Plain");
}

} // namespace
