// The filter panel's choices applied to the groups the search finds in the
// demo folder, as the main window filters them.

#include "ControlId.h"
#include "DGTreeCtrl.h"
#include "DlgAlarmType.h"
#include "DlgFileType.h"
#include "DlgPanelFile.h"
#include "FolderSearch.h"
#include "Language.h"
#include "PlayTestSupport.h"
#include "QuendralDlg.h"
#include "RecordingLists.h"
#include "WindowMessages.h"

#include <QKeyEvent>

#include <cstring>

namespace {

using apptest::Demo;

// Runs the demo folder through the folder search and the filter panels as the main window does.
// The first test clicks a fresh CDlgFileType's type and hour buttons and reads its masks into a
// GroupFilter, then checks which of the two demo groups FilterGroups passes. The second test
// drives a whole CQuendralDlg: the alarm-type chooser hook becomes a lambda that unticks entries
// in a real CDlgAlarmType, and a posted query command rebuilds the group list. Each test puts back
// the hook it replaced at its end.
class FilterDemo : public apptest::ProgramTest
{
};

TEST_F(FilterDemo, TheChoicesNarrowTheDemoGroups)
{
    SearchFindings findings;
    findings.request = {Demo().Path() + "2024-03-01", false, {}};
    // The stop check always answers false, so the search runs to the end.
    CFolderSearch::Run(findings, [] { return false; });
    ASSERT_EQ(findings.outcome, SearchFindings::Outcome::Found);
    // The demo day: a normal recording, then one with the alarm input on,
    // both in the ninth hour.
    ASSERT_EQ(findings.groups.size(), 2u);
    ASSERT_EQ(findings.groups[0].alarm, 0);
    ASSERT_NE(findings.groups[1].alarm, 0);
    ASSERT_EQ(findings.groups[0].start.wHour, 9);

    // An empty drive list keeps the panel off the machine's drives; the lister returned here is
    // restored after the loop.
    const auto previous = CDlgFileType::SetDriveLister([] { return std::vector<std::string>{}; });
    const struct
    {
        std::vector<UINT> clicks;
        std::vector<int> shown; // indexes of the groups that pass
    } cases[] = {
        {{}, {0, 1}},
        {{CDlgFileType::kTypeFirstId + 2}, {0}},    // alarm unchecked: normal only
        {{CDlgFileType::kTypeFirstId + 1}, {1}},    // normal unchecked: alarm only
        {{CDlgFileType::kTypeFirstId}, {}},         // no type
        {{CDlgFileType::kSlotBaseId + 5}, {0, 1}},  // 08-10
        {{CDlgFileType::kSlotBaseId + 6}, {}},      // 10-12
        {{CDlgFileType::kSlotBaseId + 5, CDlgFileType::kTypeFirstId + 1}, {1}},
        {{CDlgFileType::kAllDayId, CDlgFileType::kSlotBaseId + 5}, {}}, // every slot but 08-10
    };
    // A new dialog and panel for each case, so clicks never carry over from one case to the next.
    for (const auto& c : cases) {
        mfcx::Dialog main;
        main.resize(900, 200);
        ASSERT_TRUE(main.CreateModeless(nullptr));
        CDlgFileType panel;
        ASSERT_TRUE(panel.Create(&main, mfcx::Rect(0, 0, 800, 114), 163));
        for (UINT id : c.clicks) qobject_cast<QAbstractButton*>(mfcx::GetDlgItem(&panel, id))->click();

        GroupFilter filter;
        panel.GetTypeFilter(filter.normal, filter.alarmMask);
        filter.hourMask = panel.GetHourMask();
        std::vector<int> shown;
        // FilterGroups returns copies, so each passing group is matched to its index by its first
        // path.
        for (const _tagRecGroupItem& group : FilterGroups(GroupPointers(findings.groups), filter)) {
            for (size_t i = 0; i < findings.groups.size(); ++i)
                if (std::strcmp(group.path[0], findings.groups[i].path[0]) == 0) shown.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(shown, c.shown) << c.clicks.size() << " clicks, first " << (c.clicks.empty() ? 0 : c.clicks[0]);
    }
    CDlgFileType::SetDriveLister(previous);
}

// The demo's alarm recordings are alarms whose kind the recorder does not
// name: unticking a named alarm type in the chooser keeps them shown; their
// own entry hides them.
TEST_F(FilterDemo, AnAlarmOfNoNamedTypeStaysShownUnlessItsEntryIsUnticked)
{
    std::vector<QString> untick;
    // Replaces the dialog the panel opens: it ticks the current mask in a real chooser, unticks
    // the names in untick and returns the mask that OK leaves.
    const auto previous = CDlgFileType::SetAlarmTypeChooser([&untick](QWidget*, int& mask) {
        CDlgAlarmType dialog;
        dialog.SetAlarmMask(mask);
        EXPECT_TRUE(dialog.CreateModeless(nullptr));
        auto* tree = dynamic_cast<CDGTreeCtrl*>(mfcx::GetDlgItem(&dialog, CDlgAlarmType::kTreeId));
        for (const QString& name : untick) {
            const QList<QTreeWidgetItem*> found =
                tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            EXPECT_EQ(found.size(), 1) << name.toStdString();
            if (found.empty()) continue;
            tree->setCurrentItem(found.front());
            // A space key press on the current item toggles its check as it would for a user.
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
            QApplication::sendEvent(tree, &space);
            EXPECT_EQ(CDGTreeCtrl::GetItemCheck(found.front()), CDGTreeCtrl::kUnchecked)
                << name.toStdString();
        }
        // OK commits the ticks before the mask is read back.
        dialog.SendCommand(mfcx::kIdOk);
        mask = dialog.GetAlarmMask();
        return true;
    });
    CQuendralDlg main;
    main.resize(1000, 700);
    ASSERT_TRUE(main.CreateModeless(nullptr));
    // Searches the demo folder, then waits up to 60 s for both groups and for the loading
    // indicator to go.
    main.StartSearch(Demo().Path(), true);
    ASSERT_TRUE(testsupport::ProcessUntil(
        [&] { return main.GetGroupList().Count() == 2 && !main.IsLoadingVisible(); }, 60000));
    ASSERT_NE(main.GetGroupList().At(1)->alarm & 1, 0) << "an alarm of no named type";

    CDlgPanelFile& panel = *main.GetPanelFile();
    int shows = 0;
    // Counts list resets, which mark the filtered list being shown again.
    const int listener = main.GetGroupList().AddListener(
        [&shows](CRecGroupList::Change change, int) { shows += change == CRecGroupList::Change::Reset; });
    const struct
    {
        std::vector<QString> untick;
        int shown;
    } cases[] = {
        {{"Alarm type 11"}, 2},
        {{CLanguage::GetInstance()->GetString(LangId::OtherAlarms)}, 1},
    };
    for (const auto& c : cases) {
        untick = c.untick;
        // Opens the chooser, which runs the hook above with this case's names.
        panel.GetFilter().SendCommand(CDlgFileType::kAlarmTypeId);
        // Reset after the chooser, so that only the query's list reset counts.
        shows = 0;
        // Posted, so it is only delivered while ProcessUntil runs the event loop.
        mfcx::PostMsg(panel.GetSafeHwnd(), WM_FILTER_COMMAND, CDlgPanelFile::kQueryCommand, 0);
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return shows > 0 && !main.IsLoadingVisible(); }, 20000));
        EXPECT_EQ(main.GetGroupList().Count(), c.shown) << c.untick.front().toStdString();
    }
    // The listener goes before the window, so no callback reaches the local shows once the test
    // returns.
    main.GetGroupList().RemoveListener(listener);
    main.DestroyWindow();
    CDlgFileType::SetAlarmTypeChooser(previous);
}

} // namespace
