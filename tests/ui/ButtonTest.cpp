// The skinned buttons: their pictures by state, the theme's defaults, the
// size taken from the picture, texts and where they go, and hovering.

#include "CxButton.h"
#include "CxTextButton.h"
#include "CxTovinButton.h"
#include "Dialog.h"
#include "UiTestSupport.h"

#include <QEvent>

#include <cstdlib>
#include <span>

namespace {

using mfcx::Rect;
using testsupport::Grab;
using testsupport::PixelAt;

// Sends the Enter event straight to the widget through QApplication::sendEvent, so the button
// turns hot at once, with no real cursor and no pass of the event loop.
void SendEnter(QWidget& widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&widget, &enter);
}

// The matching Leave clears the hot state. ExpectPicturesByState sends it after every case, so
// each case starts cold.
void SendLeave(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// Text pixels: glyph edges are blended with the picture, so a pixel counts
// when every channel is within 60 of the text's colour.
bool IsNear(COLORREF pixel, COLORREF colour)
{
    // Compares each channel as plain ints so the difference can go negative. For white text, a
    // blended edge pixel of (200, 210, 255) still counts, while the red picture (255, 0, 0) does
    // not.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 60; };
    return near(GetRValue(pixel), GetRValue(colour)) && near(GetGValue(pixel), GetGValue(colour)) &&
           near(GetBValue(pixel), GetBValue(colour));
}

// The left-most column holding a pixel of the colour (text drawn on a
// picture of another colour); -1 when none does.
int FirstColumnOf(const QImage& image, COLORREF colour)
{
    // Scans column by column from the left, and each column from top to bottom. The result is the
    // first x holding any near pixel, whatever its row.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (IsNear(PixelAt(image, x, y), colour)) return x;
    return -1;
}

// Mirrors FirstColumnOf, scanning from the right edge. The tests below use the pair to get a
// text's extent, and their midpoint to get its centre.
int LastColumnOf(const QImage& image, COLORREF colour)
{
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (IsNear(PixelAt(image, x, y), colour)) return x;
    return -1;
}

// A state a button is put in, and the colour of the picture it then shows
// at its centre.
struct StateCase
{
    // Printed with a failed check, so the failing state can be told apart.
    const char* name;
    // When set, an Enter event is sent after the other three flags have been applied to the button
    // directly.
    bool hot;
    bool pressed;
    bool disabled;
    bool checked;
    // The expected pixel at the button's centre. It is compared exactly, so it must be one of the
    // solid picture colours.
    COLORREF colour;
};

// Each case applies its flags in a fixed order (enabled, checked, down), hovers if asked, then
// grabs the button and samples its centre. The next case overwrites every flag, and the closing
// Leave clears hot. The last case's flags stay on the button afterwards.
template <typename Button> void ExpectPicturesByState(Button& button, std::span<const StateCase> cases)
{
    const QPoint centre = button.rect().center();
    for (const StateCase& c : cases) {
        button.EnableWindow(!c.disabled);
        button.SetCheck(c.checked);
        button.setDown(c.pressed);
        if (c.hot) SendEnter(button);
        EXPECT_EQ(PixelAt(Grab(button), centre.x(), centre.y()), c.colour) << c.name;
        SendLeave(button);
    }
}

// Each test gets a modeless owner dialog and four single-colour 30×16 pictures under the program
// folder, one per state name.
class Buttons : public testsupport::SkinTest
{
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        // A fatal failure here stops the test before its body runs, so no button is created
        // without its owner.
        ASSERT_TRUE(m_owner.CreateModeless(nullptr));
        for (const auto& [name, colour] : {std::pair{"normal", kRed}, {"pressed", kGreen}, {"hover", kYellow},
                                           {"disabled", kBlue}})
            testsupport::WritePicture(Picture(name), 30, 16, colour);
    }
    void TearDown() override
    {
        // The owner is destroyed while the skin set up by SkinTest is still in place, before the
        // base teardown runs.
        m_owner.DestroyWindow();
        SkinTest::TearDown();
    }
    // Paths are built from ProgramFolder(), so the pictures written in SetUp are the files the
    // buttons load.
    std::string Picture(const char* name) const { return ProgramFolder() + "pictures/" + name + ".jpg"; }

    mfcx::Dialog m_owner;
};

TEST_F(Buttons, CxButtonShowsThePictureOfItsState)
{
    CCxButton button;
    // Created 5×5 at (5, 5). The size checked below must come from SetImages, not from this
    // rectangle.
    ASSERT_TRUE(button.Create(&m_owner, Rect(5, 5, 10, 10), 1));
    button.SetImages(Picture("normal").c_str(), Picture("pressed").c_str(), Picture("hover").c_str(),
                     Picture("disabled").c_str());
    EXPECT_EQ(button.GetWindowRect().GetSize(), mfcx::Size(30, 16)) << "sized to the normal picture";
    EXPECT_EQ(button.pos(), QPoint(5, 5)) << "keeping its corner";

    // Checked shows the pressed picture, and hot wins over checked. Checked wins over disabled: a
    // checked, disabled button stays green rather than blue.
    const StateCase cases[] = {
        {"normal", false, false, false, false, kRed},
        {"hot", true, false, false, false, kYellow},
        {"pressed", true, true, false, false, kGreen},
        {"disabled", false, false, true, false, kBlue},
        {"checked", false, false, false, true, kGreen},
        {"checked and hot", true, false, false, true, kYellow},
        {"checked and disabled", false, false, true, true, kGreen},
    };
    ExpectPicturesByState(button, cases);
    // DrawState maps its four flags to a picture index; with none set it gives the normal one.
    EXPECT_EQ(CCxButton::DrawState(false, false, false, false), CCxButton::kNormal);
}

TEST_F(Buttons, MissingPicturesFallBackToTheThemeOrToTheBackground)
{
    CCxButton button;
    ASSERT_TRUE(button.Create(&m_owner, Rect(0, 0, 10, 10), 1));
    // With no normal picture the theme's background pictures are used, and the button takes the
    // size of the theme's 40×20 one, so (20, 10) is its centre.
    button.SetImages(nullptr, Picture("pressed").c_str());
    EXPECT_EQ(button.GetWindowRect().GetSize(), mfcx::Size(40, 20)) << "the theme's btn_bk.jpg";
    EXPECT_EQ(PixelAt(Grab(button), 20, 10), kRed);
    SendEnter(button);
    EXPECT_EQ(PixelAt(Grab(button), 20, 10), kGreen) << "btn_bk_over.jpg for hot";
    SendLeave(button);
    button.EnableWindow(false);
    EXPECT_EQ(PixelAt(Grab(button), 20, 10), kBlue) << "btn_bk_unenable.jpg for disabled";

    // Given a normal and a pressed picture, the others repeat them.
    button.EnableWindow(true);
    // This time both pictures are 30×16, so (15, 8) is the centre sampled below.
    button.SetImages(Picture("normal").c_str(), Picture("pressed").c_str());
    SendEnter(button);
    EXPECT_EQ(PixelAt(Grab(button), 15, 8), kGreen) << "hot takes the pressed picture";
    SendLeave(button);
    button.EnableWindow(false);
    EXPECT_EQ(PixelAt(Grab(button), 15, 8), kRed) << "disabled takes the normal picture";

    // Pictures that do not load leave the background colours.
    button.EnableWindow(true);
    // A file that does not exist, so neither picture loads.
    const std::string missing = ProgramFolder() + "missing.jpg";
    button.SetImages(missing.c_str(), missing.c_str());
    // The first colour fills the normal state and the second the hot one, as the two checks below
    // show.
    button.SetBkColors(RGB(1, 2, 3), RGB(4, 5, 6));
    EXPECT_EQ(PixelAt(Grab(button), 15, 8), RGB(1, 2, 3));
    SendEnter(button);
    EXPECT_EQ(PixelAt(Grab(button), 15, 8), RGB(4, 5, 6));
}

TEST_F(Buttons, SizeToImageScalesOnlyAboveNinetySixDpi)
{
    testsupport::WritePicture(Picture("square"), 20, 20, kRed);
    CCxButton button;
    ASSERT_TRUE(button.Create(&m_owner, Rect(0, 0, 7, 7), 1));
    button.SetImages(Picture("square").c_str(), Picture("square").c_str());
    button.MoveWindow(Rect(0, 0, 7, 7));
    // At 96 DPI, SizeToImage(true) does not resize at all and keeps the 7×7 set by MoveWindow.
    button.SizeToImage(true);
    EXPECT_EQ(button.GetWindowRect().GetSize(), mfcx::Size(7, 7)) << "96 DPI leaves the size alone";
    SetScreenDpi(120);
    button.SizeToImage(true);
    // 20 × 120 / 96 = 25 on each side.
    EXPECT_EQ(button.GetWindowRect().GetSize(), mfcx::Size(25, 25));
    // With false, the button takes the picture's own 20×20 whatever the DPI.
    button.SizeToImage(false);
    EXPECT_EQ(button.GetWindowRect().GetSize(), mfcx::Size(20, 20));
}

TEST_F(Buttons, TextsAndWhereTheyGo)
{
    testsupport::WritePicture(Picture("wide"), 100, 20, kRed);
    CCxButton button;
    ASSERT_TRUE(button.Create(&m_owner, Rect(0, 0, 10, 10), 1));
    button.SetImages(Picture("wide").c_str(), Picture("wide").c_str());
    // White is the normal text colour and black the hot one. The picture is red, so IsNear can
    // tell text from picture.
    button.SetTextColors(RGB(255, 255, 255), RGB(0, 0, 0));

    button.SetAltText("Other");
    // Setting a null QString as the text leaves the alternate text on the window.
    button.SetText(QString());
    EXPECT_EQ(button.GetWindowText(), "Other") << "a null text is a blank, so the window shows the alternate";
    button.SetText("Go");
    EXPECT_EQ(button.GetWindowText(), "Go");
    // The alternate text is cleared so the placement cases below draw "Go".
    button.SetAltText(QString());

    const QImage centred = Grab(button);
    const int left = FirstColumnOf(centred, RGB(255, 255, 255));
    const int right = LastColumnOf(centred, RGB(255, 255, 255));
    ASSERT_GE(left, 0);
    // The picture is 100 wide, so the text's midpoint should sit near column 50.
    EXPECT_NEAR((left + right) / 2, 50, 2) << "centred by default";

    // A textX of -1 takes the alignment's own margin: left text starts near column 2, and right
    // text ends near 97, two from the last column 99. A given textX counts from the aligned side:
    // 10 from the right gives 99 − 10 = 89. With the default alignment it sets the left edge, 30.
    const struct
    {
        CCxButton::TextAlign align;
        int textX;
        int expectedLeft;  // -1: not checked
        int expectedRight; // -1: not checked
    } cases[] = {
        {CCxButton::TextAlign::Left, -1, 2, -1},
        {CCxButton::TextAlign::Left, 10, 10, -1},
        {CCxButton::TextAlign::Right, -1, -1, 97},
        {CCxButton::TextAlign::Right, 10, -1, 89},
        {CCxButton::TextAlign::Default, 30, 30, -1},
    };
    for (const auto& c : cases) {
        button.SetTextAlign(c.align);
        // Only the horizontal position changes; the second argument stays -1 in every case.
        button.SetTextPos(c.textX, -1);
        const QImage image = Grab(button);
        if (c.expectedLeft >= 0) {
            EXPECT_NEAR(FirstColumnOf(image, RGB(255, 255, 255)), c.expectedLeft, 1);
        }
        if (c.expectedRight >= 0) {
            EXPECT_NEAR(LastColumnOf(image, RGB(255, 255, 255)), c.expectedRight, 2);
        }
    }

    // A checked button the mouse left is drawn pressed, with the alternate text.
    button.SetTextAlign(CCxButton::TextAlign::Default);
    button.SetTextPos(-1, -1);
    button.SetAltText("Stop");
    // After Enter and Leave on the checked button, no white pixel remains and black ones do, so
    // the text keeps the hot colour.
    button.SetCheck(true);
    SendEnter(button);
    SendLeave(button);
    const QImage checked = Grab(button);
    EXPECT_EQ(FirstColumnOf(checked, RGB(255, 255, 255)), -1) << "not in the normal colour";
    EXPECT_GE(FirstColumnOf(checked, RGB(0, 0, 0)), 0) << "in the hot colour";
}

TEST_F(Buttons, TextButtonShowsItsWindowTextCentred)
{
    CCxTextButton button;
    ASSERT_TRUE(button.Create(&m_owner, Rect(0, 0, 10, 10), 1));
    // Both pictures are null, so the theme's 40×20 picture applies and its centre column is 20.
    button.SetImages(nullptr, nullptr);
    button.SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255));
    button.SetTextAlign(CCxButton::TextAlign::Left);
    button.SetWindowText("OK");
    const QImage image = Grab(button);
    const int left = FirstColumnOf(image, RGB(255, 255, 255));
    ASSERT_GE(left, 0) << "the window text is drawn";
    // The text's midpoint lands near 20 even though Left alignment was set.
    EXPECT_NEAR((left + LastColumnOf(image, RGB(255, 255, 255))) / 2, 20, 2) << "alignment is ignored";
}

TEST_F(Buttons, TovinButtonHasTwoPicturesAndFollowsTheMouse)
{
    CCxTovinButton button;
    ASSERT_TRUE(button.Create(&m_owner, Rect(0, 0, 60, 24), 1));
    button.SetImages(Picture("normal").c_str(), Picture("pressed").c_str());
    // There are only two pictures. Hot, pressed and checked show the second one, and disabled
    // shows the first.
    const StateCase cases[] = {
        {"normal", false, false, false, false, kRed},  {"hot", true, false, false, false, kGreen},
        {"pressed", false, true, false, false, kGreen}, {"checked", false, false, false, true, kGreen},
        {"disabled", false, false, true, false, kRed},
    };
    ExpectPicturesByState(button, cases);
    // The last case left the button disabled. Both flags are reset so the hover checks below start
    // from the normal state.
    button.EnableWindow(true);
    button.SetCheck(false);

    // Hovering repaints at once: hot, then normal again.
    SendEnter(button);
    EXPECT_TRUE(button.IsHot());
    SendLeave(button);
    EXPECT_FALSE(button.IsHot());
    // The grab taken right after Leave already shows the normal red picture.
    EXPECT_EQ(PixelAt(Grab(button), 30, 12), kRed);

    // A hidden button is not hot when it comes back.
    SendEnter(button);
    // The button is hidden and shown again with no Leave in between, and its hot state is dropped
    // anyway.
    button.ShowWindow(false);
    button.ShowWindow(true);
    EXPECT_FALSE(button.IsHot());
}

TEST_F(Buttons, TovinTextIsCentredOrPlacedByItsOffsets)
{
    CCxTovinButton button;
    ASSERT_TRUE(button.Create(&m_owner, Rect(0, 0, 120, 30), 1));
    button.SetImages(Picture("normal").c_str(), Picture("pressed").c_str());
    button.SetText("Video");
    const QImage centred = Grab(button);
    const int left = FirstColumnOf(centred, RGB(255, 255, 255));
    ASSERT_GE(left, 0) << "white text by default";
    // The button is 120 wide, so the centred text should sit near column 60.
    EXPECT_NEAR((left + LastColumnOf(centred, RGB(255, 255, 255))) / 2, 60, 2);

    // SetState gives the text's left offset: the first white column lands within one of 46.
    button.SetState(46);
    EXPECT_NEAR(FirstColumnOf(Grab(button), RGB(255, 255, 255)), 46, 1);
    button.SetTextColor(RGB(120, 120, 120), RGB(0, 0, 0));
    button.SetFontSize(14, 700);
    button.SetCheck(true);
    // Once checked, the second colour of SetTextColor is used, and the text still starts at column
    // 46 or later.
    EXPECT_GE(FirstColumnOf(Grab(button), RGB(0, 0, 0)), 46) << "the second colour when checked";

    // A top offset of 0 or less puts the text rectangle at the top: the text
    // is then centred in the whole height.
    button.SetCheck(false);
    // Offsets of -5 and 0 must draw identically, while 10 moves the text and changes the image.
    button.SetState2(-5);
    const QImage top = Grab(button);
    button.SetState2(0);
    EXPECT_EQ(top, Grab(button));
    button.SetState2(10);
    EXPECT_NE(top, Grab(button));
}

} // namespace
