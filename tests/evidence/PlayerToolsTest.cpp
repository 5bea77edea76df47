// From the player: the main window plays a copy of the demo folder; the
// control bar's commands show the clip and GPS export dialogs with the
// group that plays, and the pane menu's copy and delete reach the main
// window, which copies through the core and deletes the file after the
// playback stopped.

#include "DlgConvert.h"
#include "DlgPanelVideo.h"
#include "EvidenceTestSupport.h"
#include "GPSExport.h"
#include "QuendralDlg.h"
#include "RecordingCommands.h"
#include "WindowMessages.h"

namespace evidencetest {
namespace {

using testsupport::ProcessUntil;

class PlayerTools : public EvidenceTest
{
protected:
    void SetUp() override
    {
        EvidenceTest::SetUp();
        fs::copy(apptest::Demo().Path(), m_folder.Path(), fs::copy_options::recursive);
        m_main = std::make_unique<CQuendralDlg>();
        m_main->resize(1000, 700);
        ASSERT_TRUE(m_main->CreateModeless(nullptr));
        m_main->StartSearch(m_folder.Folder(), true);
        ASSERT_TRUE(
            ProcessUntil([&] { return m_main->GetGroupList().Count() > 0 && !m_main->IsLoadingVisible(); }, 20000));
        // The first group plays as a double click on its preview asks.
        mfcx::PostMsg(m_main->GetSafeHwnd(), WM_PREVIEW_NOTIFY, 1002, 0);
        ASSERT_TRUE(ProcessUntil([&] { return Video().IsOpen(); }, 20000));
    }

    void TearDown() override
    {
        CRecordingCommands::SetSaveChooser({});
        m_main->DestroyWindow();
        m_main.reset();
        EvidenceTest::TearDown();
    }

    CDlgVideo& Video() { return m_main->GetPanelVideo()->GetVideoView(); }

    testsupport::TempDir m_folder;
    std::unique_ptr<CQuendralDlg> m_main;
};

TEST_F(PlayerTools, TheToolsActOnTheGroupThatPlays)
{
    const _tagRecGroupItem playing = *Video().GetCurrentGroup();
    Video().OnPlayControl(1118);
    ASSERT_NE(Video().GetConvertDialog(), nullptr);
    EXPECT_TRUE(Video().GetConvertDialog()->isVisible());
    EXPECT_EQ(Item<QTreeWidget>(*Video().GetConvertDialog(), CDlgConvert::kFileListId)->topLevelItem(0)->text(2),
              QString::fromUtf8(playing.path[0]));
    Video().OnPlayControl(1126);
    ASSERT_NE(Video().GetGpsExportDialog(), nullptr);
    EXPECT_TRUE(Video().GetGpsExportDialog()->isVisible());
    EXPECT_EQ(Item<QTreeWidget>(*Video().GetGpsExportDialog(), CGPSExport::kListId)->topLevelItemCount(), playing.count);

    // Copy channel 2's file from its pane's menu.
    const fs::path target = m_output / "evidence.264";
    CRecordingCommands::SetSaveChooser([&](QWidget*, const QString&) { return QString::fromStdString(target.string()); });
    Video().RequestCopy(1);
    ASSERT_TRUE(ProcessUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes.back(), Text(LangId::FileCopied));
    EXPECT_EQ(fs::file_size(target), fs::file_size(playing.path[1]));

    // Delete it: the file holds every channel of the group, so the group
    // goes; playback stopped first.
    const int groups = m_main->GetGroupList().Count();
    Video().RequestDelete(1);
    ASSERT_TRUE(ProcessUntil([&] { return m_main->GetGroupList().Count() == groups - 1; }));
    EXPECT_FALSE(fs::exists(playing.path[1]));
    EXPECT_FALSE(Video().IsOpen());
    EXPECT_TRUE(fs::exists(target));
}

} // namespace
} // namespace evidencetest
