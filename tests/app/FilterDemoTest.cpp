// The filter panel's choices applied to the groups the search finds in the
// demo folder, as the main window filters them.

#include "DlgFileType.h"
#include "FolderSearch.h"
#include "PlayTestSupport.h"
#include "ControlId.h"
#include "RecordingLists.h"

#include <cstring>

namespace {

using apptest::Demo;

class FilterDemo : public apptest::ProgramTest
{
};

TEST_F(FilterDemo, TheChoicesNarrowTheDemoGroups)
{
    SearchFindings findings;
    findings.request = {Demo().Path() + "2024-03-01", false, {}};
    CFolderSearch::Run(findings, [] { return false; });
    ASSERT_EQ(findings.outcome, SearchFindings::Outcome::Found);
    // The demo day: a normal recording, then one with the alarm input on,
    // both in the ninth hour.
    ASSERT_EQ(findings.groups.size(), 2u);
    ASSERT_EQ(findings.groups[0].alarm, 0);
    ASSERT_NE(findings.groups[1].alarm, 0);
    ASSERT_EQ(findings.groups[0].start.wHour, 9);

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
        for (const _tagRecGroupItem& group : FilterGroups(GroupPointers(findings.groups), filter)) {
            for (size_t i = 0; i < findings.groups.size(); ++i)
                if (std::strcmp(group.path[0], findings.groups[i].path[0]) == 0) shown.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(shown, c.shown) << c.clicks.size() << " clicks, first " << (c.clicks.empty() ? 0 : c.clicks[0]);
    }
    CDlgFileType::SetDriveLister(previous);
}

} // namespace
