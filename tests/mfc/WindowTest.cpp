// Windows: creation and destruction, timers by id, sizes, and where mouse,
// wheel and key input go.

#include "DC.h"
#include "QtTestSupport.h"
#include "Wnd.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace {

using mfcx::Point;
using mfcx::Rect;
using testsupport::ProcessUntil;

// Records what happens to it in one shared journal.
class RecordingWnd : public mfcx::Wnd
{
public:
    // Tests the mfcx window base: Create assigns an id before OnCreate runs, a failing OnCreate
    // destroys the window again, DestroyWindow runs OnDestroy on the parent and then down through
    // its created children exactly once, timers fire by id, sizes reach both OnSize and the id
    // registry, and input is routed. RecordingWnd writes each hook as its name plus the event into
    // one journal that several windows share, so a test sees the order across parent and child.
    // Its handleButtons, handleWheel and handleKeys flags decide whether a hook handles the input
    // itself or defers to the Wnd base, which passes unhandled wheel and key input on to the
    // parent.
    RecordingWnd(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }

    // Returned from OnCreate: -1 makes Create fail and destroy the window, while 0 lets it
    // succeed.
    int createAnswer = 0;
    bool handleButtons = true;
    bool handleWheel = true;
    bool handleKeys = true;
    std::vector<UINT> timers;
    Point lastPoint;
    UINT lastFlags = 0;
    int lastDelta = 0;
    HWND hwndAtCreate = nullptr;
    Rect sized;

protected:
    int OnCreate() override
    {
        hwndAtCreate = GetSafeHwnd();
        Note("create");
        return createAnswer;
    }
    void OnDestroy() override { Note("destroy"); }
    void OnSize(int width, int height) override { sized = Rect(0, 0, width, height); }
    void OnTimer(UINT id) override { timers.push_back(id); }
    void OnLButtonDown(UINT flags, Point point) override
    {
        Note("ldown");
        lastFlags = flags;
        lastPoint = point;
        // Even when it defers to the base, the press still does not reach the parent.
        if (!handleButtons) Wnd::OnLButtonDown(flags, point);
    }
    void OnRButtonUp(UINT flags, Point point) override
    {
        Note("rup");
        lastPoint = point;
        if (!handleButtons) Wnd::OnRButtonUp(flags, point);
    }
    bool OnMouseWheel(UINT flags, int delta, Point point) override
    {
        Note("wheel");
        lastDelta = delta;
        lastPoint = point;
        // Returning true marks the wheel as handled; otherwise the base's answer decides.
        return handleWheel ? true : Wnd::OnMouseWheel(flags, delta, point);
    }
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers) override
    {
        Note("key " + std::to_string(key));
        if (!handleKeys) Wnd::OnKeyDown(key, modifiers);
    }

private:
    void Note(const std::string& what) { m_journal.push_back(m_name + " " + what); }

    std::string m_name;
    // A reference, so the journal must outlive every RecordingWnd that writes to it.
    std::vector<std::string>& m_journal;
};

using Journal = std::vector<std::string>;

TEST(Window, CreationGivesAnIdAndRunsOnCreate)
{
    Journal journal;
    QWidget host;
    RecordingWnd wnd("a", journal);
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr) << "no id before the window is created";
    ASSERT_TRUE(wnd.Create(&host, Rect(5, 6, 45, 26), 1234));
    EXPECT_NE(wnd.hwndAtCreate, nullptr) << "OnCreate already has the id";
    EXPECT_EQ(wnd.GetSafeHwnd(), wnd.hwndAtCreate);
    EXPECT_TRUE(IsWindow(wnd.GetSafeHwnd()));
    // GetWindowNative maps the id back to this very widget.
    EXPECT_EQ(GetWindowNative(wnd.GetSafeHwnd()), static_cast<QWidget*>(&wnd));
    EXPECT_EQ(wnd.GetDlgCtrlID(), 1234u);
    // Rect(5, 6, 45, 26) is left, top, right, bottom, which gives a 40 by 20 widget at (5, 6).
    EXPECT_EQ(wnd.geometry(), QRect(5, 6, 40, 20));
    EXPECT_EQ(wnd.GetClientRect(), Rect(0, 0, 40, 20));
    EXPECT_EQ(mfcx::WndCore::FromWidget(&wnd), &wnd);
    EXPECT_EQ(mfcx::WndCore::FromWidget(&host), nullptr);
    EXPECT_FALSE(wnd.Create(&host, Rect(0, 0, 1, 1), 1)) << "a window is created once";
    EXPECT_EQ(journal, (Journal{"a create"}));

    RecordingWnd refused("b", journal);
    refused.createAnswer = -1;
    EXPECT_FALSE(refused.Create(&host, Rect(0, 0, 10, 10), 1));
    EXPECT_EQ(refused.GetSafeHwnd(), nullptr);
    EXPECT_EQ(journal.back(), "b destroy") << "a refused creation is destroyed again";
}

TEST(Window, DestroyingRunsTheParentFirstThenTheCreatedChildren)
{
    Journal journal;
    RecordingWnd parent("parent", journal);
    ASSERT_TRUE(parent.Create(nullptr, Rect(0, 0, 100, 100), 1, false));
    auto* child = new RecordingWnd("child", journal);
    ASSERT_TRUE(child->Create(&parent, Rect(0, 0, 10, 10), 2));
    auto* grandChild = new RecordingWnd("grandchild", journal);
    ASSERT_TRUE(grandChild->Create(child, Rect(0, 0, 5, 5), 3));
    (new RecordingWnd("never created", journal))->setParent(&parent);
    const HWND childId = child->GetSafeHwnd();
    // The creation entries are cleared so that only the destroy order is compared; the widget that
    // is parented but never created adds no entry.
    journal.clear();

    parent.DestroyWindow();
    EXPECT_EQ(journal, (Journal{"parent destroy", "child destroy", "grandchild destroy"}));
    EXPECT_FALSE(IsWindow(childId));
    EXPECT_EQ(child->GetSafeHwnd(), nullptr);
    parent.DestroyWindow();
    EXPECT_EQ(journal.size(), 3u) << "a window is destroyed once";
}

TEST(Window, DeletingAWindowDestroysItsCreatedChildren)
{
    Journal journal;
    auto* parent = new RecordingWnd("parent", journal);
    ASSERT_TRUE(parent->Create(nullptr, Rect(0, 0, 100, 100), 1, false));
    auto* child = new RecordingWnd("child", journal);
    ASSERT_TRUE(child->Create(parent, Rect(0, 0, 10, 10), 2));
    const HWND parentId = parent->GetSafeHwnd();
    journal.clear();
    delete parent;
    // Only the child's entry appears: deleting the parent does not run the parent's own OnDestroy
    // override.
    EXPECT_EQ(journal, (Journal{"child destroy"}));
    EXPECT_FALSE(IsWindow(parentId));
}

TEST(Window, TimersRunByIdUntilKilledOrDestroyed)
{
    Journal journal;
    RecordingWnd wnd("a", journal);
    ASSERT_TRUE(wnd.Create(nullptr, Rect(0, 0, 10, 10), 1, false));
    // Ids 7 and 9 run independently with period 5, and the wait needs at least two ticks of each.
    wnd.SetTimer(7, 5);
    wnd.SetTimer(9, 5);
    ASSERT_TRUE(ProcessUntil([&] {
        return std::count(wnd.timers.begin(), wnd.timers.end(), 7u) >= 2 &&
               std::count(wnd.timers.begin(), wnd.timers.end(), 9u) >= 2;
    }));
    // After KillTimer(7), only id 9 keeps firing.
    wnd.KillTimer(7);
    wnd.timers.clear();
    ASSERT_TRUE(ProcessUntil([&] { return wnd.timers.size() >= 3; }));
    EXPECT_EQ(std::count(wnd.timers.begin(), wnd.timers.end(), 7u), 0);

    wnd.SetTimer(9, 60000); // a new period for the same id
    wnd.timers.clear();
    ASSERT_TRUE(testsupport::ProcessTicks(5)); // the old period's ticks would have come
    EXPECT_TRUE(wnd.timers.empty());

    wnd.SetTimer(9, 5);
    // Destroying the window stops the running timer 9 along with it.
    wnd.DestroyWindow();
    wnd.timers.clear();
    ASSERT_TRUE(testsupport::ProcessTicks(5));
    EXPECT_TRUE(wnd.timers.empty()) << "timers end with the window";
}

TEST(Window, SizesReachTheHookAndTheRegistry)
{
    Journal journal;
    RecordingWnd wnd("a", journal);
    ASSERT_TRUE(wnd.Create(nullptr, Rect(0, 0, 10, 10), 1, false));
    wnd.MoveWindow(Rect(3, 4, 83, 54));
    // MoveWindow to Rect(3, 4, 83, 54) gives OnSize a width of 80 and a height of 50.
    EXPECT_EQ(wnd.sized, Rect(0, 0, 80, 50));
    RECT registered{};
    // The free GetClientRect reads the same size through the window id.
    ASSERT_TRUE(GetClientRect(wnd.GetSafeHwnd(), &registered));
    EXPECT_EQ(Rect(registered), Rect(0, 0, 80, 50)) << "the playback core reads the size through the id";
}

TEST(Window, MouseButtonsStayWithTheWindowThatGetsThem)
{
    Journal journal;
    RecordingWnd parent("parent", journal);
    ASSERT_TRUE(parent.Create(nullptr, Rect(0, 0, 100, 100), 1, false));
    RecordingWnd child("child", journal);
    ASSERT_TRUE(child.Create(&parent, Rect(10, 10, 60, 60), 2));
    journal.clear();

    testsupport::SendMouse(child, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 6), Qt::LeftButton,
                           Qt::ShiftModifier);
    EXPECT_EQ(journal, (Journal{"child ldown"}));
    EXPECT_EQ(child.lastPoint, Point(5, 6));
    // The flags combine the held button and the modifier: left button plus Shift.
    EXPECT_EQ(child.lastFlags, mfcx::kMouseLeft | mfcx::kMouseShift);

    // Left to the default, a press is still not the parent's.
    child.handleButtons = false;
    journal.clear();
    testsupport::SendMouse(child, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 6), Qt::LeftButton);
    // This release is for the right button, so it goes to OnRButtonUp.
    testsupport::SendMouse(child, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(7, 8));
    // Even with handleButtons false, no parent entry appears, because the base button handlers
    // keep the input in the child.
    EXPECT_EQ(journal, (Journal{"child ldown", "child rup"}));
    EXPECT_EQ(child.lastPoint, Point(7, 8));
}

TEST(Window, UnhandledWheelAndKeysGoToTheParent)
{
    Journal journal;
    RecordingWnd parent("parent", journal);
    ASSERT_TRUE(parent.Create(nullptr, Rect(0, 0, 100, 100), 1, false));
    RecordingWnd child("child", journal);
    ASSERT_TRUE(child.Create(&parent, Rect(10, 10, 60, 60), 2));

    const auto wheel = [&] {
        // An angle delta of (0, -120) arrives as delta -120, and position (5, 6) is in the child's
        // client coordinates.
        QWheelEvent event(QPointF(5, 6), QPointF(child.mapToGlobal(QPoint(5, 6))), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&child, &event);
    };
    journal.clear();
    wheel();
    EXPECT_EQ(journal, (Journal{"child wheel"}));
    EXPECT_EQ(child.lastDelta, -120);
    EXPECT_EQ(child.lastPoint, Point(5, 6)) << "client coordinates";

    child.handleWheel = false;
    journal.clear();
    wheel();
    EXPECT_EQ(journal, (Journal{"child wheel", "parent wheel"}));
    // Forwarded to the parent, the point is converted into the parent's client coordinates: the
    // child sits at (10, 10), so (5, 6) becomes (15, 16).
    EXPECT_EQ(parent.lastPoint, Point(15, 16));

    const auto key = [&] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&child, &event);
    };
    journal.clear();
    key();
    // The first key is handled by the child; the second, left unhandled, also reaches the parent.
    child.handleKeys = false;
    key();
    const std::string space = std::to_string(Qt::Key_Space);
    EXPECT_EQ(journal, (Journal{"child key " + space, "child key " + space, "parent key " + space}));
}

} // namespace
