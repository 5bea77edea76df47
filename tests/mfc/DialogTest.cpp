// Dialogs (modal, modeless, child panels) and owner-drawn buttons.

#include "Dialog.h"
#include "DC.h"
#include "OwnerDrawButton.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using mfcx::Rect;
using testsupport::ProcessUntil;

// Tests of the mfcx dialog layer: modal runs that end through EndDialog, Enter and Escape routed
// to OnOK and OnCancel, child panels that sit inside their parent, modeless dialogs that hide
// rather than close, and owner-drawn buttons. RecordingDialog appends each hook it sees to a
// journal, so a test can compare the exact order of init, ok, cancel and destroy. DoModal does not
// return until the dialog ends, so modal tests queue their input with a zero-delay QTimer that
// fires inside its event loop.
constexpr UINT kEndMessage = WM_USER + 1;

class RecordingDialog : public mfcx::Dialog
{
public:
    std::vector<std::string> journal;
    bool keepOpenOnCancel = false;
    // Captured inside OnInitDialog, so the test can check that the window id already exists then;
    // once DoModal returns, GetSafeHwnd is null again.
    HWND hwndAtInit = nullptr;

protected:
    bool OnInitDialog() override
    {
        hwndAtInit = GetSafeHwnd();
        journal.push_back("init");
        return true;
    }
    void OnOK() override
    {
        journal.push_back("ok");
        // The journal entry comes first, then the base handler; the test expects this path to end
        // the run with kIdOk.
        Dialog::OnOK();
    }
    void OnCancel() override
    {
        journal.push_back("cancel");
        // Skipping the base call is what keeps the dialog open, but the journal still records the
        // cancel.
        if (!keepOpenOnCancel) Dialog::OnCancel();
    }
    void OnDestroy() override { journal.push_back("destroy"); }
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        // kEndMessage ends the dialog with wParam as the DoModal result, so a post carrying 42
        // makes DoModal return 42; every message answers 0 here.
        if (msg.message == kEndMessage) EndDialog(static_cast<int>(msg.wParam));
        return 0;
    }
};

// Sends a single key press synchronously, with no release, so the dialog's Enter and Escape
// handling must react to the press alone.
void SendKey(QWidget& widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

TEST(Dialogs, AModalRunAnswersWhatEndedIt)
{
    RecordingDialog dialog;
    // The zero-delay timer fires only once DoModal's loop is running, so GetSafeHwnd is the live
    // dialog id when the post is made.
    QTimer::singleShot(0, [&] {
        // Posted from inside the modal run, as a worker's message would be.
        mfcx::PostMsg(dialog.GetSafeHwnd(), kEndMessage, 42);
    });
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_NE(dialog.hwndAtInit, nullptr);
    // There is no ok or cancel entry: ending through EndDialog bypasses both handlers.
    EXPECT_EQ(dialog.journal, (std::vector<std::string>{"init", "destroy"}));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the window is gone when DoModal returns";

    // The same object runs again with a new window.
    QTimer::singleShot(0, [&] { SendKey(dialog, Qt::Key_Return); });
    EXPECT_EQ(dialog.DoModal(), mfcx::kIdOk);
    // Only the tail is checked, because the journal still holds the first run's entries.
    EXPECT_EQ(dialog.journal.back(), "destroy");
    EXPECT_EQ(dialog.journal[dialog.journal.size() - 2], "ok");
}

TEST(Dialogs, EscapeAndClosingGoThroughOnCancel)
{
    RecordingDialog dialog;
    // With keepOpenOnCancel set, Escape and close() both reach OnCancel without ending the run.
    dialog.keepOpenOnCancel = true;
    int result = -1;
    QTimer::singleShot(0, [&] {
        SendKey(dialog, Qt::Key_Escape);
        // Closing the window also goes through OnCancel, hence the three cancel entries: Escape,
        // close, then the final Escape.
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << "a dialog whose OnCancel keeps it open stays open";
        // Clearing the flag before the last Escape lets the base OnCancel end the run with
        // kIdCancel.
        dialog.keepOpenOnCancel = false;
        SendKey(dialog, Qt::Key_Escape);
    });
    result = dialog.DoModal();
    EXPECT_EQ(result, mfcx::kIdCancel);
    EXPECT_EQ(dialog.journal, (std::vector<std::string>{"init", "cancel", "cancel", "cancel", "destroy"}));
}

TEST(Dialogs, AChildPanelWithEmptyHandlersIgnoresEnterAndEscape)
{
    // The empty OnOK and OnCancel replace the base handlers, so Enter and Escape never reach the
    // code that ends a dialog.
    class Panel : public mfcx::Dialog
    {
    protected:
        void OnOK() override {}
        void OnCancel() override {}
    };
    QWidget host;
    Panel panel;
    // Rect takes right and bottom edges, so Rect(10, 10, 110, 60) becomes a geometry of 100 by 50
    // at (10, 10).
    ASSERT_TRUE(panel.Create(&host, Rect(10, 10, 110, 60), 1001));
    EXPECT_FALSE(panel.isWindow()) << "a child panel lives inside its parent";
    EXPECT_EQ(panel.geometry(), QRect(10, 10, 100, 50));
    SendKey(panel, Qt::Key_Return);
    SendKey(panel, Qt::Key_Escape);
    EXPECT_TRUE(panel.isVisibleTo(&host));
}

TEST(Dialogs, AModelessDialogShowsAndHidesBesideItsOwner)
{
    QWidget owner;
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.parentWidget(), &owner);
    // A second CreateModeless on a window that already exists fails.
    EXPECT_FALSE(dialog.CreateModeless(&owner));
    SendKey(dialog, Qt::Key_Escape);
    // Escape runs the base OnCancel, which for a modeless dialog only hides it.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsCreated()) << "hiding is not destroying";
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.journal, (std::vector<std::string>{"init", "cancel", "destroy"}));
}

// Records every ItemState it is asked to draw and fills the rect red when selected and blue
// otherwise, so a pixel in a grab shows which state was painted.
class DrawnButton : public mfcx::OwnerDrawButton
{
public:
    std::vector<ItemState> drawn;

protected:
    void DrawItem(mfcx::DC& dc, const ItemState& state) override
    {
        drawn.push_back(state);
        dc.FillSolidRect(state.rect, state.selected ? RGB(255, 0, 0) : RGB(0, 0, 255));
    }
};

// Logs the id of each command; OnOK pushes the marker 9999, so the test can see the kIdOk command
// reach OnOK.
class ButtonOwner : public mfcx::Dialog
{
public:
    std::vector<UINT> commands;

protected:
    bool OnCommand(UINT id, UINT code) override
    {
        commands.push_back(id);
        EXPECT_EQ(code, mfcx::kCommandClicked);
        // Forwarding to the base keeps the default dispatch, which is what turns the kIdOk command
        // into the OnOK call.
        return Dialog::OnCommand(id, code);
    }
    void OnOK() override { commands.push_back(9999); }
};

TEST(Dialogs, AnOwnerDrawnButtonDrawsItsStateAndTellsItsParent)
{
    ButtonOwner owner;
    ASSERT_TRUE(owner.CreateModeless(nullptr));
    DrawnButton button;
    ASSERT_TRUE(button.Create(&owner, Rect(0, 0, 30, 20), 1115));

    QImage image = testsupport::Grab(button);
    ASSERT_FALSE(button.drawn.empty());
    EXPECT_EQ(button.drawn.back().rect, Rect(0, 0, 30, 20));
    EXPECT_FALSE(button.drawn.back().selected);
    // (15, 10) is the centre of the 30 by 20 button; blue means the unselected branch of DrawItem
    // ran.
    EXPECT_EQ(testsupport::PixelAt(image, 15, 10), RGB(0, 0, 255));

    testsupport::SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5), Qt::LeftButton);
    image = testsupport::Grab(button);
    EXPECT_TRUE(button.drawn.back().selected);
    EXPECT_EQ(testsupport::PixelAt(image, 15, 10), RGB(255, 0, 0));
    testsupport::SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 5));
    // Releasing over the button counts as one click and sends its control id, 1115, to the owner.
    EXPECT_EQ(owner.commands, (std::vector<UINT>{1115}));

    button.SetCheck(true);
    button.EnableWindow(false);
    // The grab forces a repaint, so the latest ItemState carries the new checked and disabled
    // flags.
    testsupport::Grab(button);
    EXPECT_TRUE(button.drawn.back().checked);
    EXPECT_TRUE(button.drawn.back().disabled);

    DrawnButton ok;
    ASSERT_TRUE(ok.Create(&owner, Rect(40, 0, 70, 20), mfcx::kIdOk));
    // click() raises the kIdOk command; OnCommand logs it, and the base dispatch then runs OnOK,
    // which adds 9999.
    ok.click();
    EXPECT_EQ(owner.commands, (std::vector<UINT>{1115, mfcx::kIdOk, 9999})) << "the OK command runs OnOK";
    EXPECT_FALSE(ok.GetCheck()) << "a click leaves the check state to the owner";
    owner.DestroyWindow();
}

} // namespace
