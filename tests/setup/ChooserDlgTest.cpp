// The check-box tree (subtrees and ancestors follow a check, one message
// per change, the space key) and the two choosers over it: the alarm type
// mask and the hidden status items.

#include "DGTreeCtrl.h"
#include "DlgAlarmType.h"
#include "DlgStautsWndSetup.h"
#include "SetupTestSupport.h"
#include "WindowMessages.h"

#include <QKeyEvent>

namespace {

using setuptest::Item;
using Image = CDGTreeCtrl::CheckImage;

// A window that writes down the messages it is sent.
class Owner : public mfcx::Dialog
{
public:
    // Each check-change message as the item decoded from its wParam and the lParam it carried; the
    // tests expect lParam to be the item's new image (3 after a check).
    std::vector<std::pair<QTreeWidgetItem*, LPARAM>> checks;
    int statusChanges = 0;
    // Message numbers above WM_USER, handed to SetClickNotify so that click reports can be told
    // apart from the tree's check messages.
    static constexpr UINT kClick = WM_USER + 1;
    static constexpr UINT kRightClick = WM_USER + 2;
    // Each click report as message, item and lParam; in the cases below lParam is 1 only for a
    // left click that lands on the box.
    std::vector<std::tuple<UINT, QTreeWidgetItem*, LPARAM>> clicks;

protected:
    // Records the three kinds of message the tests look for and answers 0 to every message,
    // recorded or not.
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        if (msg.message == WM_TREE_CHECK_CHANGED) checks.emplace_back(CDGTreeCtrl::ItemOfMessage(msg.wParam), msg.lParam);
        if (msg.message == WM_STATUS_ITEMS_CHANGED) ++statusChanges;
        if (msg.message == kClick || msg.message == kRightClick)
            clicks.emplace_back(msg.message, CDGTreeCtrl::ItemOfMessage(msg.wParam), msg.lParam);
        return 0;
    }
};

// A left click on the item's box (drawn at the left of its row).
void ClickBox(CDGTreeCtrl& tree, QTreeWidgetItem* item)
{
    // Nine pixels in from the row's left edge falls inside the box, while sixty pixels in falls on
    // the label.
    const QRect row = tree.visualItemRect(item);
    testsupport::SendMouse(*tree.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(row.left() + 9, row.center().y()),
                           Qt::LeftButton);
    testsupport::SendMouse(*tree.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton,
                           QPoint(row.left() + 9, row.center().y()));
}

void PressSpace(CDGTreeCtrl& tree)
{
    // Only a key press is sent, with no release, so any toggle must happen on the press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&tree, &press);
}

// The item's text is its index among its siblings, so failure messages can name it and the tests
// can find it by that text.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, QTreeWidgetItem* item, int image)
{
    item->setText(0, QString::number(parent->childCount()));
    parent->addChild(item);
    CDGTreeCtrl::SetItemImage(item, image);
    return item;
}

// The tree telling the owner of check changes, with an unchecked root.
QTreeWidgetItem* BoxedRoot(CDGTreeCtrl& tree, Owner& owner)
{
    // The notify target is set before any item exists, so every change made later is reported to
    // the owner.
    tree.SetCheckNotify(&owner, WM_TREE_CHECK_CHANGED);
    // Gives the rows real on-screen rectangles; without a size, visualItemRect has nothing to
    // click on.
    tree.resize(300, 300);
    auto* root = new QTreeWidgetItem(&tree, {"root"});
    CDGTreeCtrl::SetItemImage(root, Image::kUnchecked);
    return root;
}

TEST(CheckTree, AChecksItsSubtreeAndItsAncestorsFollow)
{
    Owner owner;
    CDGTreeCtrl tree;
    QTreeWidgetItem* root = BoxedRoot(tree, owner);
    QTreeWidgetItem* a = Child(root, new QTreeWidgetItem, Image::kUnchecked);
    QTreeWidgetItem* a0 = Child(a, new QTreeWidgetItem, Image::kNoCheck);
    QTreeWidgetItem* a1 = Child(a, new QTreeWidgetItem, Image::kUnchecked);
    QTreeWidgetItem* a2 = Child(a, new QTreeWidgetItem, Image::kUnchecked);
    QTreeWidgetItem* a3 = Child(a, new QTreeWidgetItem, Image::kUnchecked);
    QTreeWidgetItem* b = Child(root, new QTreeWidgetItem, Image::kUnchecked);
    tree.expandAll();
    tree.show();
    auto images = [&] {
        std::vector<int> all;
        // Reads the images in the fixed order root, a, a0, a1, a2, a3, b, which the expected
        // vectors below follow; 0 means no box, 1 unchecked, 2 partial, 3 checked.
        for (QTreeWidgetItem* item : {root, a, a0, a1, a2, a3, b}) all.push_back(CDGTreeCtrl::GetItemCheck(item));
        return all;
    };

    ClickBox(tree, a);
    EXPECT_EQ(images(), (std::vector<int>{2, 3, 0, 3, 3, 3, 1})) << "a sibling differs: the root is partial";
    EXPECT_EQ(owner.checks, (decltype(owner.checks){{a, 3}})) << "one message for the clicked item";
    EXPECT_EQ(tree.currentItem(), a);

    // Unchecking a2 leaves a1 and a3 checked, so a and the root both turn partial (2); b is still
    // unchecked.
    tree.SetItemCheck(a2, Image::kUnchecked, true);
    EXPECT_EQ(images(), (std::vector<int>{2, 2, 0, 3, 1, 3, 1}));
    ClickBox(tree, a); // partial becomes checked
    EXPECT_EQ(images(), (std::vector<int>{2, 3, 0, 3, 3, 3, 1}));
    tree.setCurrentItem(b);
    PressSpace(tree);
    // Space acts on the current item, b; once b is checked, every box under the root is checked,
    // so the root turns checked as well.
    EXPECT_EQ(images(), (std::vector<int>{3, 3, 0, 3, 3, 3, 3})) << "the last unchecked sibling: all checked";
    ClickBox(tree, root);
    // Unchecking the root unchecks its whole subtree, while a0 keeps image 0 because it has no
    // box.
    EXPECT_EQ(images(), (std::vector<int>{1, 1, 0, 1, 1, 1, 1}));

    // Cleared so that only messages from the space press on a0 are counted.
    owner.checks.clear();
    tree.setCurrentItem(a0);
    PressSpace(tree);
    EXPECT_TRUE(owner.checks.empty()) << "an item without a box stays as it is";
    EXPECT_EQ(CDGTreeCtrl::GetItemCheck(a0), Image::kNoCheck);
    // A press sixty pixels in lands on a1's label and not on its box.
    const QRect label = tree.visualItemRect(a1);
    testsupport::SendMouse(*tree.viewport(), QEvent::MouseButtonPress, Qt::LeftButton,
                           QPoint(label.left() + 60, label.center().y()), Qt::LeftButton);
    EXPECT_EQ(CDGTreeCtrl::GetItemCheck(a1), Image::kUnchecked) << "a click on the label changes no box";
}

TEST(CheckTree, ClicksAndRightClicksAreToldToTheOwner)
{
    Owner owner;
    CDGTreeCtrl tree;
    QTreeWidgetItem* root = BoxedRoot(tree, owner);
    QTreeWidgetItem* plain = Child(root, new QTreeWidgetItem, Image::kNoCheck);
    QTreeWidgetItem* boxed = Child(root, new QTreeWidgetItem, Image::kUnchecked);
    tree.expandAll();
    tree.show();
    auto press = [&](QTreeWidgetItem* item, Qt::MouseButton button, int x) {
        const QRect row = tree.visualItemRect(item);
        testsupport::SendMouse(*tree.viewport(), QEvent::MouseButtonPress, button, QPoint(row.left() + x, row.center().y()),
                               button);
        testsupport::SendMouse(*tree.viewport(), QEvent::MouseButtonRelease, button, QPoint(row.left() + x, row.center().y()));
    };

    // A right click on the label before SetClickNotify: the selection moves, but no click message
    // is sent.
    press(boxed, Qt::RightButton, 60);
    EXPECT_TRUE(owner.clicks.empty()) << "no messages chosen, none sent";
    EXPECT_EQ(tree.currentItem(), boxed) << "a right click selects";

    // From here on, left and right clicks are reported to the owner.
    tree.SetClickNotify(Owner::kClick, Owner::kRightClick);
    using Heard = decltype(owner.clicks);
    // A right click on an item without a box reports a click and then a right click; the same
    // click on a box reports only the right click; a left click reports 1 on the box and 0 on the
    // label.
    const struct
    {
        QTreeWidgetItem* item;
        Qt::MouseButton button;
        int x;
        Heard heard;
    } cases[] = {
        {boxed, Qt::LeftButton, 9, {{Owner::kClick, boxed, 1}}},
        {boxed, Qt::LeftButton, 60, {{Owner::kClick, boxed, 0}}},
        {plain, Qt::RightButton, 60, {{Owner::kClick, plain, 0}, {Owner::kRightClick, plain, 0}}},
        {boxed, Qt::RightButton, 9, {{Owner::kRightClick, boxed, 0}}},
    };
    for (const auto& c : cases) {
        owner.clicks.clear();
        press(c.item, c.button, c.x);
        EXPECT_EQ(owner.clicks, c.heard) << c.item->text(0).toStdString() << " " << c.button << " at " << c.x;
        EXPECT_EQ(tree.currentItem(), c.item);
    }
    // Of the four cases, only the first (left button, nine pixels in) toggled boxed, from
    // unchecked to checked.
    EXPECT_EQ(CDGTreeCtrl::GetItemCheck(boxed), Image::kChecked) << "only the left click on the box toggled";
}

class Choosers : public setuptest::SetupDialogs
{
};

TEST_F(Choosers, TheAlarmMaskHoldsTheCheckedTypesOrAll)
{
    // A language with names for types 1 and 5 only: the other alarms are
    // those of no named type (bit 0) and of the types without a name.
    testsupport::TempDir folder;
    const std::string texts = folder.Folder() + "few";
    testsupport::WriteFile(texts, "[STRING]\n10001=OK\n10018=Alarm type\n10160=Alarms\n40001=Speeding\n"
                                  "40005=Fatigue\n12231=Other alarms\n");
    ASSERT_EQ(CLanguage::GetInstance()->SetLanguageFile(texts), 1);
    // Every bit except 1 and 5 belongs to the Other alarms entry; for example bit 0 and bit 7 both
    // fall into it.
    const int others = ~(1 << 1 | 1 << 5);

    const struct
    {
        int given;
        std::vector<const char*> toggled;
        int expected;
    } cases[] = {
        {-1, {}, -1},                                // every entry checked
        {0, {}, 0},                                  // none
        {1, {}, others},                             // an alarm of no named type: the other alarms
        {1 << 5 | 1 << 7, {}, 1 << 5 | others},      // type 7 has no name: one of the other alarms
        {1 << 1, {"Fatigue", "Other alarms"}, -1},
        {-1, {"Speeding"}, 1 << 5 | others},
        {-1, {"Other alarms"}, 1 << 1 | 1 << 5},     // unchecked only when the user asks
        {0, {"Alarm type"}, -1},                     // the root's box checks every entry
    };
    // Each case gets a fresh dialog, so a toggle made in one case does not carry into the next.
    for (const auto& c : cases) {
        CDlgAlarmType dialog;
        dialog.SetAlarmMask(c.given);
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        auto* tree = Item<CDGTreeCtrl>(dialog, CDlgAlarmType::kTreeId);
        // The root holds the two named types, with Other alarms as the fourth child.
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 4)
            << "the alarms, two named types and the other alarms";
        for (const char* name : c.toggled) {
            QTreeWidgetItem* item = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).front();
            ClickBox(*tree, item);
            EXPECT_EQ(tree->currentItem(), item) << "the changed item is selected";
        }
        // Only the all-checked case is saved as a picture.
        if (c.given == -1 && c.toggled.empty()) Save(dialog, "alarm-types.png");
        // OK reads the mask back out of the boxes; with every entry checked it gives -1 and not
        // the union of the bits.
        dialog.SendCommand(mfcx::kIdOk);
        EXPECT_EQ(dialog.GetAlarmMask(), c.expected) << c.given;
    }

    // The program's languages name every alarm type they know and the other
    // alarms last.
    for (const char* language : {"english", "chinese"}) {
        // The language files shipped in the program folder are read, and not the test's own file.
        ASSERT_EQ(CLanguage::GetInstance()->SetLanguageFile(ProgramFolder() + "language/" + language), 1);
        CDlgAlarmType dialog;
        dialog.SetAlarmMask(-1);
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        const QTreeWidgetItem* root = Item<CDGTreeCtrl>(dialog, CDlgAlarmType::kTreeId)->topLevelItem(0);
        ASSERT_GT(root->childCount(), 2) << language;
        EXPECT_EQ(root->child(root->childCount() - 1)->text(0), Text(LangId::OtherAlarms)) << language;
        Save(dialog, (std::string("alarm-types-") + language + ".png").c_str());
        // The dialog is modeless, so it is destroyed by hand before the next language is loaded.
        dialog.DestroyWindow();
    }
}

TEST_F(Choosers, StatusItemsAreHiddenAtOnceAndTheOwnerIsTold)
{
    CSetting& setting = *CSetting::GetInstance();
    // Shielded before the dialog is made, so the dialog opens with that entry already unchecked.
    setting.AddShield(3002);
    Owner owner;
    // The owner needs a window of its own to receive WM_STATUS_ITEMS_CHANGED.
    ASSERT_TRUE(owner.CreateModeless(nullptr));
    CDlgStautsWndSetup dialog(&owner);
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    Save(dialog, "status-items.png");
    auto* tree = Item<CDGTreeCtrl>(dialog, CDlgStautsWndSetup::kTreeId);
    auto find = [&](const QString& text) { return tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).front(); };
    EXPECT_EQ(CDGTreeCtrl::GetItemCheck(find(Text(LangId::SpeedCurve))), Image::kNoCheck);
    EXPECT_EQ(CDGTreeCtrl::GetItemCheck(find(Text(LangId::VoltageCurve))), Image::kUnchecked) << "hidden before";
    EXPECT_EQ(CDGTreeCtrl::GetItemCheck(find(Text(LangId::TemperatureCurve))), Image::kChecked);

    // A click writes the shield into the setting at once and sends one message, without waiting
    // for OK.
    ClickBox(*tree, find("IO"));
    EXPECT_TRUE(setting.IsShielded(2005));
    EXPECT_EQ(owner.statusChanges, 1) << "told before OK";
    ClickBox(*tree, find(Text(LangId::TemperatureCurve)));
    EXPECT_TRUE(setting.IsShielded(3001));
    // Both entries of the group hidden: the group now has a box of its own,
    // which stands for all its entries.
    QTreeWidgetItem* environment = find(Text(LangId::EnvironmentGroup));
    ASSERT_EQ(CDGTreeCtrl::GetItemCheck(environment), Image::kUnchecked);
    // Checking the group box unhides both of its entries in one step, and each click so far has
    // sent one message, three in all.
    ClickBox(*tree, environment);
    EXPECT_FALSE(setting.IsShielded(3001));
    EXPECT_FALSE(setting.IsShielded(3002));
    EXPECT_EQ(owner.statusChanges, 3);
    // Cancel does not roll back shields that were already written to the setting.
    dialog.SendCommand(mfcx::kIdCancel);
    EXPECT_TRUE(setting.IsShielded(2005)) << "Cancel undoes nothing";
    // The entries under 1000, in the order the dialog keeps them; 2001 comes last.
    EXPECT_EQ(CDlgStautsWndSetup::EntriesOf(1000), (std::vector<int>{2003, 2004, 2005, 2001}));
    owner.DestroyWindow();
}

} // namespace
