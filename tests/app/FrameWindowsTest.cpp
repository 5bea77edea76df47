// The frame container, the picture window and the double buffer.

#include "AppTestSupport.h"
#include "BindImage.h"
#include "ImgBase.h"
#include "MemDCEx.h"
#include "WndFrame.h"
#include "WndImg.h"

#include <gtest/gtest.h>


namespace {

using apptest::RecordingWnd;
using testsupport::PixelAt;

// Paints the frame container, the picture window and the CMemDCEx double buffer, and reads pixels
// back from grabs to see what each shows. kBlack and kWhite are the empty picture's face and its
// text colour, and HasColour searches a box for one colour. The PictureWindow fixture sets up
// image support and then creates an 80x60 window, and it owns a temporary folder for the pictures
// the tests write, so each test gets a new window and folder.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The box is inclusive: QRect's right() and bottom() are its last column and row, so QRect(20, 20,
// 40, 20) covers x 20..59 and y 20..39.
bool HasColour(const QImage& image, const QRect& box, COLORREF colour)
{
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (PixelAt(image, x, y) == colour) return true;
        }
    }
    return false;
}

TEST(FrameWindow, InnerWindowAndFace)
{
    CWndFrame frame;
    EXPECT_EQ(frame.GetInnerHwnd(), nullptr);
    ASSERT_TRUE(frame.Create(nullptr, mfcx::Rect(0, 0, 100, 50), 403, false));
    EXPECT_NE(frame.GetInnerHwnd(), nullptr);
    EXPECT_EQ(frame.GetInner().GetDlgCtrlID(), CWndFrame::kInnerId);
    // The inner window starts one pixel left of and above the frame's client area.
    EXPECT_EQ(frame.GetInner().geometry(), QRect(-1, -1, 98, 48));
    // Hiding the inner window leaves only the frame's own face in the grab.
    frame.GetInner().hide();
    const QImage face = testsupport::Grab(frame);
    EXPECT_EQ(PixelAt(face, 50, 25), RGB(242, 242, 242));
    EXPECT_EQ(PixelAt(face, 50, 0), RGB(127, 127, 127)) << "the rounded outline";
    EXPECT_FALSE(frame.mask().contains(QPoint(0, 0))) << "rounded corners";
}

class PictureWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Image support is set up before the window exists and before any picture is loaded.
        CImgBase::SInitGuidPlus();
        m_window.Create(nullptr, mfcx::Rect(0, 0, 80, 60), 0, false);
    }

    QImage Shown() { return testsupport::Grab(m_window); }

    testsupport::TempDir m_folder;
    CWndImg m_window;
};

TEST_F(PictureWindow, BlackWithoutAPictureAndTheTextInWhite)
{
    EXPECT_FALSE(m_window.HasPicture());
    EXPECT_EQ(PixelAt(Shown(), 5, 5), kBlack);
    EXPECT_FALSE(HasColour(Shown(), QRect(20, 20, 40, 20), kWhite));
    m_window.SetText("CH1");
    // The box spans x 28..51 and y 22..37 around the centre (40, 30).
    EXPECT_TRUE(HasColour(Shown(), QRect(28, 22, 24, 16), kWhite)) << "the text is centred";
    EXPECT_EQ(PixelAt(Shown(), 5, 5), kBlack);
}

TEST_F(PictureWindow, ACachedPictureOutlivesItsFile)
{
    const std::string cached = apptest::WritePicture(m_folder.Path() / "cached.png", 8, 8, RGB(0, 160, 0));
    // The picture is bound while its file exists and the file is then removed, so LoadImage can
    // only succeed from the cache.
    AddBindImgA(cached.c_str());
    std::filesystem::remove(cached);
    EXPECT_TRUE(m_window.LoadImage(cached.c_str()));
    EXPECT_TRUE(m_window.HasPicture());
    EXPECT_EQ(PixelAt(Shown(), 40, 30), RGB(0, 160, 0));

    // A missing file forgets the cached picture and shows the own one
    // (none: black).
    EXPECT_FALSE(m_window.LoadImage((m_folder.Path() / "missing.png").c_str()));
    EXPECT_FALSE(m_window.HasPicture());
    EXPECT_EQ(PixelAt(Shown(), 40, 30), kBlack);
}

TEST_F(PictureWindow, OwnPictureAndAFileThatIsNoPicture)
{
    const std::string own = apptest::WritePicture(m_folder.Path() / "own.png", 8, 8, RGB(0, 0, 170));
    EXPECT_TRUE(m_window.LoadImage(own.c_str()));
    EXPECT_EQ(PixelAt(Shown(), 10, 50), RGB(0, 0, 170));
    testsupport::WriteFile(m_folder.Path() / "broken.png", "not a picture");
    EXPECT_TRUE(m_window.LoadImage((m_folder.Path() / "broken.png").c_str()))
        << "the file exists, so the window takes it, and shows black";
    EXPECT_EQ(PixelAt(Shown(), 10, 50), kBlack);
    m_window.LoadImage(own.c_str());
    // Clear drops the picture just loaded.
    m_window.Clear();
    EXPECT_FALSE(m_window.HasPicture());
    // A missing file does not leave the picture shown before it either.
    m_window.LoadImage(own.c_str());
    EXPECT_FALSE(m_window.LoadImage((m_folder.Path() / "missing.png").c_str()));
    EXPECT_EQ(PixelAt(Shown(), 10, 50), kBlack);
}

TEST_F(PictureWindow, ClicksReachTheirTargetsWithTheUserValue)
{
    RecordingWnd target;
    m_window.SetUserValue(7);
    // One target, one message per click kind: WM_USER+1 for a click, +2 for a double click and +3
    // for a right click.
    m_window.SetClickNotify(target.GetSafeHwnd(), WM_USER + 1);
    m_window.SetDblClickNotify(target.GetSafeHwnd(), WM_USER + 2);
    m_window.SetRClickNotify(target.GetSafeHwnd(), WM_USER + 3);
    testsupport::SendMouse(m_window, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5}, Qt::LeftButton);
    testsupport::SendMouse(m_window, QEvent::MouseButtonDblClick, Qt::LeftButton, {5, 5}, Qt::LeftButton);
    testsupport::SendMouse(m_window, QEvent::MouseButtonPress, Qt::RightButton, {5, 5}, Qt::RightButton);
    // The notifications are posted, so target sees them only once the queue is processed.
    ASSERT_TRUE(testsupport::ProcessPosted());
    ASSERT_EQ(target.messages.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(target.messages[i].message, WM_USER + 1 + i);
        // wParam carries the user value 7 in each message.
        EXPECT_EQ(target.messages[i].wParam, 7u);
    }
}

TEST(DoubleBuffer, CopiesItsRectangleBackWhenItEnds)
{
    mfcx::MemDC target(60, 40);
    target.FillSolidRect(mfcx::Rect(0, 0, 60, 40), RGB(10, 10, 10));
    {
        const mfcx::Rect part(20, 10, 40, 30);
        // Drawing goes to an offscreen buffer for part only, and the destructor copies it back to
        // target.
        CMemDCEx buffer(target, &part);
        // Drawn in the target's coordinates.
        buffer.FillSolidRect(mfcx::Rect(20, 10, 30, 20), RGB(250, 0, 0));
        buffer.FillSolidRect(mfcx::Rect(0, 0, 60, 40), RGB(0, 250, 0)); // clipped to the rectangle
        // Red drawn again over the green fill, so after the copy (25, 15) is red and (35, 25)
        // green.
        buffer.FillSolidRect(mfcx::Rect(20, 10, 30, 20), RGB(250, 0, 0));
        EXPECT_EQ(PixelAt(target.Image(), 25, 15), RGB(10, 10, 10)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(PixelAt(target.Image(), 25, 15), RGB(250, 0, 0));
    EXPECT_EQ(PixelAt(target.Image(), 35, 25), RGB(0, 250, 0));
    EXPECT_EQ(PixelAt(target.Image(), 5, 5), RGB(10, 10, 10)) << "outside the rectangle nothing changed";
}

} // namespace
