// The popup base: its title bar at each DPI, the face and frame, square or
// rounded corners, dragging by the face and by the title bar, the close
// button, and the theme's colours on static texts.

#include "DlgPopupBase.h"
#include "QtConvert.h"
#include "WndPopoTitle.h"
#include "UiTestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

using mfcx::Rect;
using testsupport::Grab;
using testsupport::PixelAt;
using testsupport::SendMouse;

// A theme colour section in key=value lines. The title gradient has equal ends, so the bar is one
// flat 40,40,40. The frame, face, control background and control text each get a colour that the
// pixel checks below look for.
constexpr const char* kColours = "[COLOR]\n"
                                 "m_dwRGBWndPopoTitle[0]=40,40,40\n"
                                 "m_dwRGBWndPopoTitle[1]=40,40,40\n"
                                 "m_dwRGBWndPopoTitle[2]=250,250,250\n"
                                 "m_dwRGBDlgPopupBase=10,20,30\n"
                                 "m_dwRGBDlgPopupBaseBK=240,240,240\n"
                                 "m_dwRGBDlgPopupBaseCtrlBK=230,231,232\n"
                                 "m_dwRGBDlgPopupBaseCtrlText=1,2,3\n";

// A minimal subclass that counts client paints and records each client size, so tests can see the
// base calling its hooks.
class Popup : public CDlgPopupBase
{
public:
    // The size is set before creation; the pixel and mask coordinates below assume 300×200.
    explicit Popup(QWidget* parent = nullptr) : CDlgPopupBase(parent) { resize(300, 200); }
    int drawn = 0;
    std::vector<mfcx::Size> sizes;

protected:
    void OnDrawClient(mfcx::DC&) override { ++drawn; }
    void OnSizeClient(int cx, int cy) override { sizes.emplace_back(cx, cy); }
};

class Popups : public testsupport::SkinTest
{
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        // Every test starts from the kColours theme; a test may Reload again with extra keys.
        Reload(kColours);
    }
};

TEST_F(Popups, TitleBarGrowsHalfWayWithTheDpi)
{
    const struct
    {
        int dpi;
        int height;
        int icon;
    } cases[] = {{96, 30, 18}, {120, 33, 21}, {144, 37, 23}};
    for (const auto& c : cases) {
        SetScreenDpi(c.dpi);
        Popup popup;
        // The height is known before the window exists: 30 scaled half-way gives 30 × 1.125 =
        // 33.75 → 33 at 120 DPI and 37 at 144.
        EXPECT_EQ(popup.GetTitleHeight(), c.height) << c.dpi;
        ASSERT_TRUE(popup.CreateModeless(nullptr));
        ASSERT_NE(popup.GetTitleBar(), nullptr);
        EXPECT_EQ(popup.GetTitleBar()->GetWindowRect().Height(), c.height);
        EXPECT_EQ(popup.GetTitleBar()->IconSide(), c.icon);
        popup.DestroyWindow();
        // After DestroyWindow the accessor returns null again.
        EXPECT_EQ(popup.GetTitleBar(), nullptr);
    }
}

TEST_F(Popups, FaceFrameTitleAndCloseButtonAreWhereTheyBelong)
{
    Popup popup;
    ASSERT_TRUE(popup.CreateModeless(nullptr));
    const QImage face = Grab(popup);
    // Column 0, column 299 and row 199 form the one-pixel frame; (2, 198) is already face.
    EXPECT_EQ(PixelAt(face, 0, 199), RGB(10, 20, 30)) << "frame";
    EXPECT_EQ(PixelAt(face, 299, 100), RGB(10, 20, 30));
    EXPECT_EQ(PixelAt(face, 2, 198), RGB(240, 240, 240)) << "face";
    // The title bar covers rows 1 to 30 inside the frame.
    EXPECT_EQ(PixelAt(face, 150, 1), RGB(40, 40, 40)) << "title bar from (1, 1)";
    EXPECT_EQ(PixelAt(face, 150, 30), RGB(40, 40, 40));
    EXPECT_EQ(PixelAt(face, 150, 31), RGB(240, 240, 240)) << "30 pixels high";
    EXPECT_GT(popup.drawn, 0);
    ASSERT_FALSE(popup.sizes.empty());
    EXPECT_EQ(popup.sizes.back(), mfcx::Size(300, 200));

    CCxButton& close = popup.GetTitleBar()->CloseButton();
    EXPECT_EQ(close.GetDlgCtrlID(), CWndPopoTitle::kCloseId);
    // The bar is 298 wide, the popup less its frame on both sides. A 20-wide button placed 5 from
    // its right edge therefore starts at x 273.
    EXPECT_EQ(close.geometry(), QRect(298 - 20 - 5, 4, 20, 20)) << "5 from the right, 4 from the top";
    // The close button's centre in popup coordinates: across, the frame's 1 plus 273 plus half of
    // 20; down, 1 plus 4 plus 10.
    EXPECT_EQ(PixelAt(face, 1 + 273 + 10, 1 + 4 + 10), kRed) << "its normal picture";
    popup.DestroyWindow();
}

TEST_F(Popups, CaptionIsDrawnOnlyWhenThereIsOne)
{
    Popup popup;
    ASSERT_TRUE(popup.CreateModeless(nullptr));
    // Counts the pixels in the bar's caption area (columns 10 to 199, rows 4 to 25) that differ
    // from the flat title colour.
    const auto captionPixels = [&] {
        const QImage bar = Grab(*popup.GetTitleBar());
        int count = 0;
        for (int x = 10; x < 200; ++x)
            for (int y = 4; y < 26; ++y)
                if (PixelAt(bar, x, y) != RGB(40, 40, 40)) ++count;
        return count;
    };
    EXPECT_EQ(captionPixels(), 0) << "no caption, no program icon: only the gradient";
    popup.SetTitle("Password");
    // A caption adds more than 20 pixels of other colours.
    EXPECT_GT(captionPixels(), 20);
    popup.DestroyWindow();
}

TEST_F(Popups, CornersAreSquareUnlessTheThemeRoundsThem)
{
    {
        Popup popup;
        ASSERT_TRUE(popup.CreateModeless(nullptr));
        // Square corners leave no mask at all on either the popup or its title bar.
        EXPECT_TRUE(popup.mask().isEmpty());
        EXPECT_TRUE(popup.GetTitleBar()->mask().isEmpty());
        popup.DestroyWindow();
    }
    // m_nFlatDesign=0 turns on the rounded corners.
    Reload(std::string(kColours) + "m_nFlatDesign=0\n");
    Popup popup;
    ASSERT_TRUE(popup.CreateModeless(nullptr));
    const QRegion mask = popup.mask();
    // The rounding cuts the corners but leaves column 299 and row 199 whole away from them.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(299, 199)));
    EXPECT_TRUE(mask.contains(QPoint(150, 100)));
    EXPECT_TRUE(mask.contains(QPoint(299, 100))) << "the last column stays";
    EXPECT_TRUE(mask.contains(QPoint(150, 199))) << "the last row stays";

    const QRegion bar = popup.GetTitleBar()->mask();
    const int width = popup.GetTitleBar()->width();
    EXPECT_FALSE(bar.contains(QPoint(0, 0)));
    EXPECT_FALSE(bar.contains(QPoint(width - 1, 0)));
    // Row 29 is the bar's last row (it is 30 high at 96 DPI), and its ends stay.
    EXPECT_TRUE(bar.contains(QPoint(0, 29))) << "only the top corners are rounded";
    EXPECT_TRUE(bar.contains(QPoint(width - 1, 29)));
    popup.DestroyWindow();
}

// The cursor at a point of the screen: the widget sees it where the point
// lies in the widget now, as the popup moves under a still cursor.
void SendMouseAt(QWidget& widget, QEvent::Type type, Qt::MouseButton button, QPoint screen,
                 Qt::MouseButtons held)
{
    // The local position is computed at send time from the screen point, so once the popup has
    // moved, the same screen point maps to a different local point.
    QMouseEvent event(type, widget.mapFromGlobal(screen), screen, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST_F(Popups, DraggedByTheFaceOrTheTitleBar)
{
    Popup popup;
    ASSERT_TRUE(popup.CreateModeless(nullptr));
    popup.move(100, 100);
    const QPoint start = popup.pos();

    // Pressing at screen (200, 200) and moving in two steps to (230, 220) must move the popup by
    // exactly (30, 20). The drag follows the cursor's screen travel since the press.
    SendMouseAt(popup, QEvent::MouseButtonPress, Qt::LeftButton, {200, 200}, Qt::LeftButton);
    SendMouseAt(popup, QEvent::MouseMove, Qt::NoButton, {210, 205}, Qt::LeftButton);
    SendMouseAt(popup, QEvent::MouseMove, Qt::NoButton, {230, 220}, Qt::LeftButton);
    EXPECT_EQ(popup.pos(), start + QPoint(30, 20)) << "following the cursor";
    SendMouseAt(popup, QEvent::MouseButtonRelease, Qt::LeftButton, {230, 220}, Qt::NoButton);
    // After the release, a move of any size leaves the popup where it is.
    SendMouseAt(popup, QEvent::MouseMove, Qt::NoButton, {300, 300}, Qt::NoButton);
    EXPECT_EQ(popup.pos(), start + QPoint(30, 20)) << "released";

    CWndPopoTitle& bar = *popup.GetTitleBar();
    const QPoint before = popup.pos();
    const QPoint onBar = bar.mapToGlobal(QPoint(50, 10));
    // Dragging the title bar moves the whole popup by the cursor's travel, (-10, 15).
    SendMouseAt(bar, QEvent::MouseButtonPress, Qt::LeftButton, onBar, Qt::LeftButton);
    SendMouseAt(bar, QEvent::MouseMove, Qt::NoButton, onBar + QPoint(-10, 15), Qt::LeftButton);
    SendMouseAt(bar, QEvent::MouseButtonRelease, Qt::LeftButton, onBar + QPoint(-10, 15), Qt::NoButton);
    EXPECT_EQ(popup.pos(), before + QPoint(-10, 15));

    // A move with another button held, or after the bar was hidden, does not drag.
    const QPoint again = bar.mapToGlobal(QPoint(50, 10));
    SendMouseAt(bar, QEvent::MouseButtonPress, Qt::LeftButton, again, Qt::LeftButton);
    // The popup ends where the last drag left it, so neither this move nor the one after showing
    // the bar again shifted it.
    SendMouseAt(bar, QEvent::MouseMove, Qt::NoButton, again + QPoint(10, 0), Qt::LeftButton | Qt::RightButton);
    bar.ShowWindow(false);
    bar.ShowWindow(true);
    SendMouseAt(bar, QEvent::MouseMove, Qt::NoButton, again + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(popup.pos(), before + QPoint(-10, 15));
    popup.DestroyWindow();
}

// Shown modal or beside its owner, a popup has no frame of the window
// manager over its own title, and is a dialog of its owner (in front of it).
TEST_F(Popups, FramelessDialogsOfTheirOwner)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    Popup modeless;
    ASSERT_TRUE(modeless.CreateModeless(&owner));
    Popup modal(&owner);
    bool checked = false;
    // singleShot(0) runs inside DoModal's own event loop. Calling EndDialog there is what lets
    // DoModal return.
    QTimer::singleShot(0, [&] {
        checked = true;
        EXPECT_TRUE(modal.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(modal.windowType(), Qt::Dialog);
        EXPECT_EQ(modal.parentWidget(), &owner);
        modal.EndDialog(mfcx::kIdCancel);
    });
    modal.DoModal();
    // Shows the lambda ran, so its checks were not skipped.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(modeless.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(modeless.windowType(), Qt::Dialog);
    EXPECT_EQ(modeless.parentWidget(), &owner);
    modeless.DestroyWindow();
}

TEST_F(Popups, AMaximisedPopupIsNotDragged)
{
    Popup popup;
    ASSERT_TRUE(popup.CreateModeless(nullptr));
    popup.setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(popup.isMaximized());
    const QPoint start = popup.pos();
    CWndPopoTitle& bar = *popup.GetTitleBar();
    // SendMouse takes points local to the widget.
    SendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(50, 10), Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, Qt::NoButton, QPoint(80, 40), Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(80, 40));
    EXPECT_EQ(popup.pos(), start);
    popup.DestroyWindow();
}

TEST_F(Popups, TheCloseButtonAndEscapeCancel)
{
    Popup popup;
    // Fires inside DoModal's loop, where the title bar's close button is clicked.
    QTimer::singleShot(0, [&] { popup.GetTitleBar()->CloseButton().click(); });
    EXPECT_EQ(popup.DoModal(), mfcx::kIdCancel);

    // The same popup is run modal again; Escape must give the same result as the close button.
    QTimer::singleShot(0, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&popup, &escape);
    });
    EXPECT_EQ(popup.DoModal(), mfcx::kIdCancel);
}

TEST_F(Popups, StaticTextsTakeTheThemesControlColours)
{
    Popup popup;
    // The children are added before CreateModeless; the checks after it read the colours they then
    // carry.
    QLabel label("Remember", &popup);
    QLineEdit readOnly(&popup);
    readOnly.setReadOnly(true);
    ASSERT_TRUE(popup.CreateModeless(nullptr));
    EXPECT_EQ(mfcx::ToColorRef(label.palette().color(QPalette::WindowText)), RGB(1, 2, 3));
    EXPECT_EQ(mfcx::ToColorRef(label.palette().color(QPalette::Window)), RGB(230, 231, 232));
    // A read-only edit must keep its own base colour rather than take the control background.
    EXPECT_NE(mfcx::ToColorRef(readOnly.palette().color(QPalette::Base)), RGB(230, 231, 232))
        << "an edit keeps its own background";
    popup.DestroyWindow();
}

} // namespace
