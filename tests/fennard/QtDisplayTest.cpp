/*
 * Checks the Qt back end. A QWidget registered with FennardRegisterWidget gets an HWND that
 * Win32-style calls such as GetClientRect, PostMessage and IsWindow accept. Pictures drawn to a
 * handle bound to that widget are painted on the user-interface thread. The suite creates one
 * QApplication and initialises the library once. Tests draw from any thread, run the event loop
 * with ProcessUntil until the display callback has counted a paint, then grab the widget to check
 * colours, text placement and backing.
 */
#include "AVShow.h"
#include "ColourBars.h"
#include "FennardQt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <thread>

namespace {

// Runs the application's events until the condition holds or 15 seconds
// passed (generous for a loaded machine; a passing wait ends at once).
template <typename Condition> bool ProcessUntil(Condition condition)
{
    // processEvents waits at most 10 ms per round. The condition is read once more after the loop,
    // so a timeout still reports whether it finally held.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

struct Painted
{
    std::atomic<int> calls{0};
    std::atomic<bool> onUiThread{false};
    std::atomic<bool> hadDc{false};
    std::thread::id uiThread;
};

// Acts as the display callback. It notes whether the paint came with a device context and whether
// it ran on the thread stored in uiThread.
void __stdcall RecordPaint(int, HDC dc, int, int, int, int, int, int, int, void* user)
{
    auto* painted = static_cast<Painted*>(user);
    painted->hadDc = dc != nullptr;
    painted->onUiThread = std::this_thread::get_id() == painted->uiThread;
    ++painted->calls;
}

class QtDisplay : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so both must outlive it, which the
        // statics ensure.
        static int argc = 1;
        static char name[] = "fennard_qt_tests";
        static char* argv[] = {name, nullptr};
        s_app = new QApplication(argc, argv);
        ASSERT_EQ(AVSHOW_Initialize(), 0);
        FennardInstallMessageDelivery();
    }

    // The pane shown at the size, with a drawing handle for 64 x 32
    // pictures whose paints are told to `painted`.
    static void OpenDraw(QWidget& pane, QSize size, Painted& painted, int& handle)
    {
        pane.resize(size);
        pane.show();
        const HWND wnd = FennardRegisterWidget(&pane);
        ASSERT_EQ(AVSHOW_DWOpenDraw(&handle), 0);
        ASSERT_EQ(AVSHOW_DWSetHwnd(handle, wnd), 0);
        ASSERT_EQ(AVSHOW_DWSetDisplayCB(handle, &painted, &RecordPaint), 0);
        ASSERT_EQ(AVSHOW_DWInitDraw(handle, 64, 32, 0), 0);
    }

    static QApplication* s_app;
};

QApplication* QtDisplay::s_app = nullptr;

TEST_F(QtDisplay, ARegisteredWidgetShowsTheDrawnPicture)
{
    QWidget pane;
    pane.resize(160, 90);
    pane.show();
    const HWND wnd = FennardRegisterWidget(&pane);
    RECT client{};
    ASSERT_TRUE(GetClientRect(wnd, &client));
    EXPECT_EQ(client.right, 160);

    Painted painted;
    painted.uiThread = std::this_thread::get_id();
    int handle = 0;
    ASSERT_EQ(AVSHOW_DWOpenDraw(&handle), 0);
    ASSERT_EQ(AVSHOW_DWSetHwnd(handle, wnd), 0);
    ASSERT_EQ(AVSHOW_DWSetDisplayCB(handle, &painted, &RecordPaint), 0);
    ASSERT_EQ(AVSHOW_DWSetOSDText(handle, 0, "<b>plain</b>", 4, 4, 0, 0xFFFFFF), 0);
    ASSERT_EQ(AVSHOW_DWInitDraw(handle, 128, 64, 0), 0);
    const colourbars::Picture bars = colourbars::MakeBars(
        128, 64, {colourbars::kWhite, colourbars::kRed, colourbars::kGreen, colourbars::kBlue});

    // Drawn from a channel thread, which never waits for the user interface.
    std::thread channel([&] {
        EXPECT_EQ(AVSHOW_DWDrawYUV420(handle, bars.y.data(), 128, bars.u.data(), bars.v.data(), 64, 0, 0), 0);
    });
    channel.join();
    ASSERT_TRUE(ProcessUntil([&] { return painted.calls > 0; }));
    EXPECT_TRUE(painted.onUiThread);
    EXPECT_TRUE(painted.hadDc) << "the painter is the device context";

    const QImage grabbed = pane.grab().toImage();
    ASSERT_EQ(grabbed.width(), 160);
    // Stretching the 128-pixel picture to 160 makes each bar 40 pixels wide, so x = 20, 60, 100
    // and 140 hit the middles of white, red, green and blue.
    const auto expect = [&](int x, int y, const colourbars::Colour& c) {
        const QColor pixel = grabbed.pixelColor(x, y);
        EXPECT_NEAR(pixel.red(), c.r, 4) << x << "," << y;
        EXPECT_NEAR(pixel.green(), c.g, 4) << x << "," << y;
        EXPECT_NEAR(pixel.blue(), c.b, 4) << x << "," << y;
    };
    expect(20, 60, colourbars::kWhite);
    expect(60, 60, colourbars::kRed);
    expect(100, 60, colourbars::kGreen);
    expect(140, 60, colourbars::kBlue);

    // Mirrored, and the window grows: the next picture fills the new size.
    pane.resize(320, 180);
    ASSERT_EQ(AVSHOW_DWSetMirrorMode(handle, 1), 0);
    ASSERT_EQ(AVSHOW_DWDrawYUV420(handle, bars.y.data(), 128, bars.u.data(), bars.v.data(), 64, 0, 0), 0);
    const int before = painted.calls;
    ASSERT_TRUE(ProcessUntil([&] { return painted.calls > before; }));
    const QImage regrabbed = pane.grab().toImage();
    EXPECT_EQ(regrabbed.width(), 320);
    // Mirrored, the blue bar is leftmost, so x = 20 in the 320-wide pane must be blue.
    const QColor left = regrabbed.pixelColor(20, 150);
    EXPECT_GT(left.blue(), 200);
    EXPECT_LT(left.red(), 30);

    ASSERT_EQ(AVSHOW_DWCloseDraw(handle), 0);
    QApplication::processEvents();
}

// A line placed from the right edge that is wider than the pane (a notice
// in Chinese over a small pane) wraps inside the pane's margins instead of
// running past its left edge; a short one stays on one line at the right.
TEST_F(QtDisplay, ALineFromTheRightEdgeStaysInsideThePane)
{
    QWidget pane;
    Painted painted;
    int handle = 0;
    // OpenDraw uses ASSERT, so it is wrapped in ASSERT_NO_FATAL_FAILURE to stop the test when
    // setup fails.
    ASSERT_NO_FATAL_FAILURE(OpenDraw(pane, {160, 120}, painted, handle));
    const colourbars::Picture black = colourbars::MakeBars(64, 32, {colourbars::kBlack});
    constexpr int kMargin = 10;
    struct Case
    {
        const char* text;
        bool wraps;
    };
    for (const Case& c : {Case{"\xE9\x80\x9A\xE9\x81\x93" "1\xEF\xBC\x9A\xE5\xB7\xB2\xE8\xB7\xB3\xE8\xBF\x87 "
                               "12:00:01 - 12:00:05 \xE9\x99\x84\xE8\xBF\x91\xE7\x9A\x84\xE6\x8D\x9F\xE5\x9D\x8F"
                               "\xE6\x95\xB0\xE6\x8D\xAE",
                               true},
                          Case{"CH1: damaged data skipped near 12:00:01 - 12:00:05", true}, Case{"CH1", false}}) {
        ASSERT_EQ(AVSHOW_DWSetOSDText(handle, 6, c.text, kMargin, kMargin, 1, RGB(255, 220, 0)), 0);
        const int before = painted.calls;
        ASSERT_EQ(AVSHOW_DWDrawYUV420(handle, black.y.data(), 64, black.u.data(), black.v.data(), 32, 0, 0), 0);
        ASSERT_TRUE(ProcessUntil([&] { return painted.calls > before; }));
        const QImage grabbed = pane.grab().toImage();
        // The columns and rows the text's pixels reach.
        QRect inked;
        for (int y = 0; y < grabbed.height(); ++y) {
            for (int x = 0; x < grabbed.width(); ++x) {
                const QColor pixel = grabbed.pixelColor(x, y);
                // Over the black picture, the yellow RGB(255, 220, 0) text is the only colour with
                // strong red and little blue, so these pixels mark the text. If the inked area is
                // taller than one font line, the text wrapped.
                if (pixel.red() > 60 && pixel.blue() < pixel.red() / 2) inked |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(inked.isEmpty()) << c.text;
        EXPECT_GE(inked.left(), kMargin - 1) << c.text;
        EXPECT_LE(inked.right(), pane.width() - kMargin) << c.text;
        EXPECT_EQ(inked.height() > pane.fontMetrics().height(), c.wraps) << c.text;
    }
    ASSERT_EQ(AVSHOW_DWCloseDraw(handle), 0);
    QApplication::processEvents();
}

// The white texts (driver, plate) and the yellow notice read over a white
// picture as over a black one: each stands on a dark backing.
TEST_F(QtDisplay, TextsReadOverABrightPicture)
{
    QWidget pane;
    Painted painted;
    int handle = 0;
    ASSERT_NO_FATAL_FAILURE(OpenDraw(pane, {240, 120}, painted, handle));
    ASSERT_EQ(AVSHOW_DWSetOSDText(handle, 2, "Li Wei", 4, 4, 0, RGB(255, 255, 255)), 0);
    ASSERT_EQ(AVSHOW_DWSetOSDText(handle, 6, "CH1: damaged", 10, 60, 1, RGB(255, 220, 0)), 0);
    const colourbars::Picture white = colourbars::MakeBars(64, 32, {colourbars::kWhite});
    ASSERT_EQ(AVSHOW_DWDrawYUV420(handle, white.y.data(), 64, white.u.data(), white.v.data(), 32, 0, 0), 0);
    ASSERT_TRUE(ProcessUntil([&] { return painted.calls > 0; }));
    const QImage grabbed = pane.grab().toImage();
    const int line = pane.fontMetrics().height();
    // Most of each text's box is dark: the backing around the letters.
    const auto darkShare = [&](const QRect& box) {
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) dark += qGray(grabbed.pixel(x, y)) < 110;
        return static_cast<double>(dark) / (box.width() * box.height());
    };
    const int driverWidth = pane.fontMetrics().horizontalAdvance("Li Wei");
    const int noticeWidth = pane.fontMetrics().horizontalAdvance("CH1: damaged");
    EXPECT_GT(darkShare(QRect(4, 4, driverWidth, line)), 0.4) << "the driver";
    // With position 1, the notice's box ends 10 pixels from the pane's right edge.
    EXPECT_GT(darkShare(QRect(pane.width() - 10 - noticeWidth, 60, noticeWidth, line)), 0.4) << "the notice";
    EXPECT_GT(qGray(grabbed.pixel(120, 100)), 230) << "the picture elsewhere";
    ASSERT_EQ(AVSHOW_DWCloseDraw(handle), 0);
    QApplication::processEvents();
}

TEST_F(QtDisplay, PostedMessagesArriveOnTheUiThread)
{
    QWidget window;
    std::atomic<int> received{0};
    std::atomic<bool> onUiThread{false};
    const std::thread::id ui = std::this_thread::get_id();
    // The handler records whether it ran on the thread that created the widget. It counts only the
    // message and wParam posted from the other thread.
    const HWND wnd = FennardRegisterWidget(&window, [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        onUiThread = std::this_thread::get_id() == ui;
        if (message == WM_USER + 7 && wParam == 3) ++received;
    });
    std::thread poster([&] { EXPECT_TRUE(PostMessage(wnd, WM_USER + 7, 3, 0)); });
    poster.join();
    ASSERT_TRUE(ProcessUntil([&] { return received == 1; }));
    EXPECT_TRUE(onUiThread);
}

TEST_F(QtDisplay, ADestroyedWidgetLeavesItsId)
{
    HWND wnd = nullptr;
    {
        // When the widget is destroyed at the end of this block, its id stops being a window and
        // posting to it fails.
        QWidget window;
        wnd = FennardRegisterWidget(&window);
        EXPECT_TRUE(IsWindow(wnd));
    }
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
}

} // namespace
