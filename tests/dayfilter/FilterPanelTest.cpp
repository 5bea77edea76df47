// The filter panel: what its type boxes and hour buttons answer, the
// places row over a fake list of mounted disks (its buttons, what choosing
// one tells), the rebuild after disks change, the query button and the
// layout.

#include "DayFilterTestSupport.h"
#include "ControlId.h"
#include "DlgFileType.h"
#include "GdiHelpers.h"
#include "PrivateProfile.h"
#include "Language.h"
#include "WindowMessages.h"

#include <QCheckBox>
#include <QFontMetrics>

namespace {

using dayfilter::MainWindow;
using Posted = MainWindow::Posted;

// Fixture for one filter panel over a recording main window: SetUp installs test hooks for the
// panel's disk listing and alarm-type chooser, and TearDown destroys the panel before putting the
// earlier hooks back.
class FilterPanel : public testsupport::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        testsupport::ProgramFolderTest::SetUp();
        // Each listing bumps m_listings and answers m_drives, so a test changes the disks by
        // editing m_drives and sees a rebuild as a higher count.
        m_previousLister = CDlgFileType::SetDriveLister([this] {
            ++m_listings;
            return m_drives;
        });
        // The chooser records the mask it was handed; with m_chosenMask set it writes that answer
        // and accepts, and with it empty it cancels and leaves the mask alone.
        m_previousChooser = CDlgFileType::SetAlarmTypeChooser([this](QWidget*, int& mask) {
            m_chooserGot = mask;
            if (m_chosenMask) mask = *m_chosenMask;
            return m_chosenMask.has_value();
        });
    }
    void TearDown() override
    {
        // The panel goes first, while the hooks capturing this fixture are still the installed
        // ones.
        m_panel.reset();
        CDlgFileType::SetDriveLister(m_previousLister);
        CDlgFileType::SetAlarmTypeChooser(m_previousChooser);
        testsupport::ProgramFolderTest::TearDown();
    }

    // Each call replaces any earlier panel; time comes from m_now, so tests move the clock by
    // hand, and messages from creation are cleared so checks see only what clicks post.
    CDlgFileType& Open(int width = 800, int height = 114)
    {
        m_panel = std::make_unique<CDlgFileType>();
        m_panel->SetTickSource([this] { return m_now; });
        EXPECT_TRUE(m_panel->Create(&m_main, mfcx::Rect(0, 0, width, height), 163));
        m_main.messages.clear();
        return *m_panel;
    }
    // Settings go to Player.ini in the config folder; tests write them before Open, so the new
    // panel reads them.
    void SetSetting(const char* section, const char* key, const char* value)
    {
        ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, (ConfigFolder() + "Player.ini").c_str()));
    }
    QWidget* Control(UINT id) const { return mfcx::GetDlgItem(m_panel.get(), id); }
    // Posted work is processed after the click, so any message the panel sends has reached m_main
    // before the test looks.
    void Click(UINT id)
    {
        auto* button = qobject_cast<QAbstractButton*>(Control(id));
        ASSERT_NE(button, nullptr) << "control " << id;
        button->click();
        ASSERT_TRUE(testsupport::ProcessPosted());
    }
    bool Checked(UINT id) const { return qobject_cast<QCheckBox*>(Control(id))->isChecked(); }
    // Packs the panel's answer as (normal recordings wanted, alarm mask); in these cases -1 means
    // every alarm kind and 0 none.
    std::pair<bool, int> TypeFilter() const
    {
        bool normal = false;
        int alarmMask = 0;
        m_panel->GetTypeFilter(normal, alarmMask);
        return {normal, alarmMask};
    }

    MainWindow m_main;
    std::unique_ptr<CDlgFileType> m_panel;
    std::vector<std::string> m_drives = {"/", "/media/operator/RECORDER"};
    int m_listings = 0;
    DWORD m_now = 1000;
    std::optional<int> m_chosenMask;
    int m_chooserGot = 0;
    CDlgFileType::DriveLister m_previousLister;
    CDlgFileType::AlarmTypeChooser m_previousChooser;
};

// The three type boxes have consecutive ids from kTypeFirstId: all, normal, alarm.
constexpr UINT kAll = CDlgFileType::kTypeFirstId;
constexpr UINT kNormal = CDlgFileType::kTypeFirstId + 1;
constexpr UINT kAlarm = CDlgFileType::kTypeFirstId + 2;

TEST_F(FilterPanel, TypeBoxesChooseNormalAndAlarmRecordings)
{
    // Clicks start from a fresh panel. Example: clicking alarm unticks it and "all", leaving
    // normal, so the filter is {true, 0}.
    const struct
    {
        std::vector<UINT> clicks; // from "all" checked, as the panel starts
        std::array<bool, 3> boxes;
        std::pair<bool, int> filter;
    } cases[] = {
        {{}, {true, true, true}, {true, -1}},
        {{kAlarm}, {false, true, false}, {true, 0}},
        {{kNormal}, {false, false, true}, {false, -1}},
        {{kAll}, {false, false, false}, {false, 0}},          // nothing passes
        {{kNormal, kAlarm}, {false, false, false}, {false, 0}},
        {{kAll, kNormal, kAlarm}, {true, true, true}, {true, -1}}, // the last box checks "all"
        {{kAlarm, kAll}, {true, true, true}, {true, -1}},
    };
    // A new panel per case keeps clicks from one case out of the next.
    for (const auto& c : cases) {
        Open();
        for (UINT id : c.clicks) Click(id);
        EXPECT_EQ((std::array<bool, 3>{Checked(kAll), Checked(kNormal), Checked(kAlarm)}), c.boxes) << c.clicks.size();
        EXPECT_EQ(TypeFilter(), c.filter);
        EXPECT_EQ(Control(CDlgFileType::kAlarmTypeId)->isVisibleTo(m_panel.get()), c.boxes[2])
            << "the alarm-type button goes with the alarm box";
    }

    // The alarm types chosen narrow the alarm recordings (bit 0: those whose
    // kind the recorder does not name).
    const struct
    {
        const char* what;
        int chosen; // the chooser's answer
        int kinds;  // the alarm mask the filter answers
    } choices[] = {
        {"every type ticked", -1, -1},
        {"none ticked", 0, 0},
        {"one ticked", 1 << 3, 1 << 3},
        {"mixed", 1 | 1 << 1 | 1 << 3, 1 | 1 << 1 | 1 << 3},
    };
    // Each fresh panel hands the chooser -1; its answer becomes the alarm mask, unticking normal
    // keeps it, and unticking alarm makes it 0.
    for (const auto& c : choices) {
        Open();
        m_chosenMask = c.chosen;
        Click(CDlgFileType::kAlarmTypeId);
        EXPECT_EQ(m_chooserGot, -1) << c.what;
        EXPECT_EQ(TypeFilter(), std::pair(true, c.kinds)) << c.what;
        Click(kNormal);
        EXPECT_EQ(TypeFilter(), std::pair(false, c.kinds)) << c.what;
        Click(kAlarm);
        EXPECT_EQ(TypeFilter(), std::pair(false, 0)) << c.what << ": the alarm box unticked";
    }
    // With no answer the chooser cancels; it was handed the mask the "mixed" case left, and
    // re-ticking alarm (normal still unticked) shows that mask kept.
    m_chosenMask.reset();
    Click(CDlgFileType::kAlarmTypeId);
    EXPECT_EQ(m_chooserGot, 1 | 1 << 1 | 1 << 3);
    Click(kAlarm);
    EXPECT_EQ(TypeFilter(), std::pair(false, 1 | 1 << 1 | 1 << 3)) << "cancelled: the mask stays";

    // With ShowAlarmType off, the all box and the alarm-type button are never made, the label is
    // hidden, and everything passes.
    SetSetting("VIDEO", "ShowAlarmType", "0");
    Open();
    EXPECT_EQ(Control(kAll), nullptr);
    EXPECT_EQ(Control(CDlgFileType::kAlarmTypeId), nullptr);
    EXPECT_FALSE(Control(CDlgFileType::kTypeLabelId)->isVisibleTo(m_panel.get()));
    EXPECT_EQ(TypeFilter(), std::pair(true, -1)) << "without the row, everything";
}

// Slot k covers hours 2k-2 and 2k-1, bits 2k-2 and 2k-1: slot 12 gives 0xC00000, slots 1 and 5
// give 0x3 | 0x300. A slot clicked twice is off again; all twelve, or the all-day button, mean -1.
TEST_F(FilterPanel, HourButtonsChooseTwoHourSlots)
{
    const UINT allDay = CDlgFileType::kAllDayId;
    // Slots use ids kSlotBaseId+1 to kSlotBaseId+12.
    auto slot = [](int k) { return CDlgFileType::kSlotBaseId + k; };
    std::vector<UINT> everySlot;
    for (int k = 1; k <= 12; ++k) everySlot.push_back(slot(k));
    const struct
    {
        std::vector<UINT> clicks;
        int hours;
        bool allDaySelected;
    } cases[] = {
        {{}, -1, false}, // nothing chosen: every hour
        {{slot(12)}, 0xC00000, false},
        {{slot(1), slot(5)}, 0x3 | 0x300, false},
        {{slot(5), slot(5)}, -1, false},
        {everySlot, -1, true},
        {{allDay}, -1, true},
        {{allDay, allDay}, -1, false},
        {{allDay, slot(2)}, 0xFFFFF3, false}, // every slot but the second
    };
    for (const auto& c : cases) {
        Open();
        for (UINT id : c.clicks) Click(id);
        EXPECT_EQ(m_panel->GetHourMask(), c.hours) << c.clicks.size();
        // All-day turned on and then a slot clicked clears the all-day selection and just that
        // slot's bits: 0xFFFFFF without 0xC gives 0xFFFFF3.
        EXPECT_EQ(dynamic_cast<CButtonSTEX*>(Control(allDay))->IsSelected(), c.allDaySelected);
    }
    Open();
    Click(slot(3));
    Click(slot(4));
    std::vector<bool> selected;
    for (int k = 1; k <= 12; ++k) selected.push_back(dynamic_cast<CButtonSTEX*>(Control(slot(k)))->IsSelected());
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, true, false, false, false, false, false, false, false, false}));
    // Slot 3 covers hours 4 and 5, which its tooltip shows.
    EXPECT_EQ(Control(slot(3))->toolTip(), "04:00:00-05:59:59");
}

TEST_F(FilterPanel, PlacesAreTheMountedDisksAndTheFolderButton)
{
    CDlgFileType& panel = Open();
    // Two listed disks plus the folder button make three places.
    ASSERT_EQ(panel.GetPlaceCount(), 3);
    auto* root = dynamic_cast<CCxTovinButton*>(Control(CDlgFileType::kDriveFirstId));
    auto* stick = dynamic_cast<CCxTovinButton*>(Control(CDlgFileType::kDriveFirstId + 1));
    ASSERT_TRUE(root != nullptr && stick != nullptr);
    EXPECT_EQ(root->GetText(), "/");
    EXPECT_TRUE(stick->GetText().startsWith("RE")) << "the mount point's name";
    // The stick's full path is long, so its label is cut to fit the 40-wide button and the path
    // goes in the tooltip.
    EXPECT_LT(QFontMetrics(CreateUiFont(12, 400)).horizontalAdvance(stick->GetText()), 40) << "cut to the button";
    EXPECT_EQ(stick->toolTip(), "/media/operator/RECORDER");
    EXPECT_TRUE(root->GetCheck());
    EXPECT_EQ(panel.GetSelectedDisk(), "/");

    // The first disk is already chosen, so clicking it posts nothing; choosing another posts one
    // command to the parent.
    Click(CDlgFileType::kDriveFirstId);
    EXPECT_TRUE(m_main.messages.empty()) << "the chosen disk again tells nothing";
    Click(CDlgFileType::kDriveFirstId + 1);
    EXPECT_EQ(panel.GetSelectedDisk(), "/media/operator/RECORDER");
    EXPECT_FALSE(root->GetCheck());
    EXPECT_EQ(m_main.Heard(1), (std::vector<Posted>{{WM_FILTER_COMMAND, 1023, 0}})) << "to the parent, to open it";

    m_main.messages.clear();
    Click(CDlgFileType::kFolderId);
    // The folder button is place 2, after the two disks.
    EXPECT_EQ(panel.GetSelectedPlace(), 2);
    EXPECT_EQ(panel.GetSelectedDisk(), "/media/operator/RECORDER") << "the folder button keeps the disk";
    EXPECT_EQ(m_main.Heard(1), (std::vector<Posted>{{WM_COMMAND, 57601, 0}})) << "the open-folder command";

    m_main.messages.clear();
    // A query posts its request to the parent and disables the places, hours, type boxes and
    // itself until EnableFilter(true).
    Click(CDlgFileType::kQueryId);
    EXPECT_EQ(m_main.Heard(1), (std::vector<Posted>{{WM_FILE_PANEL_REQUEST, 1032, 0}}));
    for (UINT id : {CDlgFileType::kDriveFirstId, CDlgFileType::kFolderId, CDlgFileType::kAllDayId, kAll,
                    CDlgFileType::kQueryId, CDlgFileType::kAlarmTypeId})
        EXPECT_FALSE(Control(id)->isEnabled()) << id << ": disabled until the main window has filtered";
    panel.EnableFilter(true);
    EXPECT_TRUE(Control(CDlgFileType::kQueryId)->isEnabled());

    // With ShowDisk off, only the folder button is made and no disk is selected.
    SetSetting("CONFIG", "ShowDisk", "0");
    Open();
    EXPECT_EQ(m_panel->GetPlaceCount(), 1) << "the folder button alone";
    EXPECT_NE(Control(CDlgFileType::kFolderId), nullptr);
    EXPECT_TRUE(m_panel->GetSelectedDisk().empty());
    Save(*m_panel, "filter-panel-folder-only.png");
}

// The drive check waits three seconds after the latest change by the tick source: change at 1000,
// none at 3000, another change at 3000, none at 5999 (2999 elapsed), a relist at 6000.
TEST_F(FilterPanel, DiskChangesRebuildThePlacesOnceTheyHaveSettled)
{
    CDlgFileType& panel = Open();
    ASSERT_EQ(m_listings, 1);
    Click(CDlgFileType::kDriveFirstId + 1);
    m_main.messages.clear();
    m_drives = {"/", "/media/operator/RECORDER", "/media/operator/SPARE"};

    // Filtering turned off first, so the rebuilt places must come out disabled too.
    panel.EnableFilter(false); // the main window is filtering
    panel.OnDeviceChange();
    m_now += 2000;
    panel.CheckDriveChange();
    panel.OnDeviceChange(); // a second change within three seconds
    m_now += 2999;
    panel.CheckDriveChange();
    EXPECT_EQ(m_listings, 1) << "not yet three seconds after the last change";
    EXPECT_TRUE(panel.IsDriveTimerRunning());
    m_now += 1;
    panel.CheckDriveChange();
    EXPECT_EQ(m_listings, 2);
    EXPECT_FALSE(panel.IsDriveTimerRunning());
    EXPECT_EQ(panel.GetPlaceCount(), 4);
    EXPECT_EQ(panel.GetSelectedPlace(), 0) << "the first place chosen again";
    EXPECT_EQ(panel.GetSelectedDisk(), "/");
    // Disk buttons are 40 wide at a 44 pitch from x 94, so the third starts at 94 + 2 * 44.
    EXPECT_EQ(Control(CDlgFileType::kDriveFirstId + 2)->geometry(), QRect(94 + 2 * 44, 10, 40, 22));
    EXPECT_FALSE(Control(CDlgFileType::kDriveFirstId + 2)->isEnabled()) << "new places wait like the others";
    EXPECT_TRUE(m_main.messages.empty()) << "a rebuild opens nothing";

    // Across the tick count's wrap.
    m_now = 0xFFFFFC00;
    // The elapsed time is taken in unsigned ticks: 0xFFFFFC00 to 0x100 is 0x500 (1280) ticks, to
    // 0xC00 it is 0x1000 (4096), past three seconds.
    panel.OnDeviceChange();
    m_now = 0x00000100;
    panel.CheckDriveChange();
    EXPECT_EQ(m_listings, 2) << "0x500 ticks: not yet";
    m_now = 0x00000C00;
    panel.CheckDriveChange();
    EXPECT_EQ(m_listings, 3);
}

// At 800 wide each row fits on one line: places at y 10, hours at 36, types at 62, 26 apart. The
// rows end at 84 and the panel asks for 88, within its 114, so nothing is posted.
TEST_F(FilterPanel, RowsWrapAndThePanelAsksForTheirHeight)
{
    CDlgFileType& panel = Open(800, 114);
    EXPECT_EQ(Control(CDlgFileType::kDriveFirstId + 1)->geometry(), QRect(138, 10, 40, 22));
    EXPECT_EQ(Control(CDlgFileType::kFolderId)->geometry(), QRect(182, 10, 90, 22));
    EXPECT_EQ(Control(CDlgFileType::kSlotBaseId + 12)->geometry(), QRect(94 + 12 * 44, 36, 40, 22));
    EXPECT_EQ(Control(kAll)->geometry().top(), 62);
    EXPECT_EQ(Control(CDlgFileType::kQueryId)->geometry(), QRect(700, 20, 80, 38));
    EXPECT_EQ(panel.GetNeededHeight(), 88);
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(m_main.messages.empty());
    Save(panel, "filter-panel.png");

    // 400 wide: the first hour row ends before the query button (the all-day
    // button and three slots), the next ones at the right edge (seven), so
    // row 3 moves down and the panel is too low.
    panel.MoveWindow(mfcx::Rect(0, 0, 400, 114));
    // At 400 wide slot 4 would run under the query button and moves to row 2. Slots 4 to 10 fill
    // it, as slot 10 ends at 398; slot 11 starts row 3 at y 88, pushing the types to 114 and the
    // needed height to 140.
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(Control(CDlgFileType::kSlotBaseId + 3)->geometry(), QRect(94 + 3 * 44, 36, 40, 22));
    EXPECT_EQ(Control(CDlgFileType::kSlotBaseId + 4)->geometry(), QRect(94, 62, 40, 22));
    EXPECT_EQ(Control(CDlgFileType::kSlotBaseId + 11)->geometry(), QRect(94, 88, 40, 22));
    EXPECT_EQ(Control(kAll)->geometry().top(), 114);
    EXPECT_EQ(panel.GetNeededHeight(), 140);
    panel.MoveWindow(mfcx::Rect(0, 0, 300, 114));
    // At 300 wide one more hour row adds 26, giving 166; each of the two too-low sizes posts one
    // WM_SIZE to the parent.
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(panel.GetNeededHeight(), 166);
    EXPECT_EQ(m_main.Heard(2), (std::vector<Posted>(2, {WM_SIZE, 0, 0}))) << "the parent makes room, each time";

    // No hour button lies under the query button, however narrow the panel.
    for (const int width : {800, 640, 560, 400, 300}) {
        // At 200 high the panel is tall enough at every width, so only the wrapping is under test.
        panel.MoveWindow(mfcx::Rect(0, 0, width, 200));
        const QRect query = Control(CDlgFileType::kQueryId)->geometry();
        for (UINT id = CDlgFileType::kSlotBaseId + 1; id <= CDlgFileType::kSlotBaseId + 12; ++id)
            EXPECT_FALSE(Control(id)->geometry().intersects(query)) << width << " wide, slot " << id;
    }
}

} // namespace
