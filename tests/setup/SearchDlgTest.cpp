// The find-file dialog: the day folders of a drive and the chosen path, the
// I/O rows named through the folder-search hook, the "all" row's rule, and
// the checks of OK.

#include "DlgSearchFile.h"
#include "SetupTestSupport.h"

#include <QTreeWidget>

#include <cstring>

namespace {

using setuptest::Item;

// Fixture with two temporary drives. m_card holds two day folders, a folder not named as a day and
// a file named as a day. m_other holds a single text file and no folder.
class SearchDialog : public setuptest::SetupDialogs
{
protected:
    void SetUp() override
    {
        SetupDialogs::SetUp();
        for (const char* folder : {"2024-03-05", "2024-03-01", "notes"})
            std::filesystem::create_directories(m_card.Path() / folder);
        testsupport::WriteFile(m_card.Path() / "2024-03-09", "a file, not a day");
        testsupport::WriteFile(m_other.Path() / "readme.txt", "no days here");
    }
    // First-column text of each top-level row in order, the all row included.
    static std::vector<QString> Rows(QTreeWidget& rows)
    {
        std::vector<QString> texts;
        for (int i = 0; i < rows.topLevelItemCount(); ++i) texts.push_back(rows.topLevelItem(i)->text(0));
        return texts;
    }
    // One entry per row: 1 for Qt::Checked, 0 for any other state.
    static std::vector<int> Checks(QTreeWidget& rows)
    {
        std::vector<int> checks;
        for (int i = 0; i < rows.topLevelItemCount(); ++i)
            checks.push_back(rows.topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0);
        return checks;
    }

    testsupport::TempDir m_card;
    testsupport::TempDir m_other;
};

// The dialog opens on the last listed drive, m_other, which has no day folder. So the hook is
// called once with an empty folder. Only row 0 takes the hook's name. The names given to
// SetIOAlarmNames do not show, and the other rows read "I/O_<n>" counted from 1. With checks
// {1,0,1} the appended all row is unchecked.
TEST_F(SearchDialog, DayFoldersOfTheChosenDriveMakeThePath)
{
    std::vector<std::string> searched;
    CDlgSearchFile dialog;
    dialog.SetDrives({m_card.Path().string(), m_other.Path().string()});
    dialog.SetIOAlarmNames({"a", "b", "c"}, {1, 0, 1});
    dialog.SetFolderSearch([&](const std::string& folder, _tagIOName& names) {
        searched.push_back(folder);
        std::strcpy(names.name[0], "Door");
    });
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    auto* folders = Item<QComboBox>(dialog, CDlgSearchFile::kFolderId);
    EXPECT_EQ(folders->count(), 0) << "the last drive holds no day";
    EXPECT_EQ(searched, std::vector<std::string>{""});
    auto* rows = Item<QTreeWidget>(dialog, CDlgSearchFile::kRowsId);
    EXPECT_EQ(Rows(*rows), (std::vector<QString>{"Door", "I/O_2", "I/O_3", Text(LangId::AllRow)}));
    EXPECT_EQ(Checks(*rows), (std::vector<int>{1, 0, 1, 0}));

    // Choosing m_card fills the folder combo in date order and searches the first day at once. The
    // searched path is the drive's folder followed by the day name.
    Item<QComboBox>(dialog, CDlgSearchFile::kDriveId)->setCurrentIndex(0);
    EXPECT_EQ(dialog.GetDayFolders(), (std::vector<std::string>{"2024-03-01", "2024-03-05"}));
    EXPECT_EQ(searched.back(), m_card.Folder() + "2024-03-01");
    folders->setCurrentIndex(1);
    EXPECT_EQ(searched.back(), m_card.Folder() + "2024-03-05");
    Save(dialog, "search.png");
    // OK shows no message. The chosen path is the selected folder. GetCheckStates holds the three
    // I/O rows without the all row.
    dialog.SendCommand(mfcx::kIdOk);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(dialog.GetChosenPath(), m_card.Folder() + "2024-03-05");
    EXPECT_EQ(dialog.GetCheckStates(), (std::vector<int>{1, 0, 1}));
}

// With twelve rows all checked, the all row, at index 12, starts checked too.
TEST_F(SearchDialog, TheAllRowChecksEveryRowAndFollowsThem)
{
    const std::vector<QString> names(12, "x");
    CDlgSearchFile dialog;
    dialog.SetDrives({m_card.Path().string()});
    dialog.SetIOAlarmNames(names, std::vector<int>(12, 1));
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    auto* rows = Item<QTreeWidget>(dialog, CDlgSearchFile::kRowsId);
    ASSERT_EQ(rows->topLevelItemCount(), 13);
    EXPECT_EQ(Rows(*rows)[11], "I/O_12") << "the twelve rows are named, the all row is not";
    EXPECT_EQ(Checks(*rows), std::vector<int>(13, 1)) << "every row checked: the all row too";

    // Unchecking one row clears only the all row and leaves the other eleven checked.
    rows->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    std::vector<int> expected(13, 1);
    expected[3] = 0;
    expected[12] = 0;
    EXPECT_EQ(Checks(*rows), expected) << "only the all row follows";
    rows->topLevelItem(12)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Checks(*rows), std::vector<int>(13, 1));
    rows->topLevelItem(12)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Checks(*rows), std::vector<int>(13, 0));
    dialog.DestroyWindow();
}

// Each case builds a fresh dialog and sends OK. A message keeps the dialog open, and no message
// means it was accepted.
TEST_F(SearchDialog, OkNeedsADriveWithEntriesAndAStartNotAfterTheEnd)
{
    testsupport::TempDir empty;
    const QDate day(2024, 3, 5);
    const struct
    {
        std::string drive;
        QTime start;
        QTime end;
        QString message; // empty: accepted
    } cases[] = {
        {"", QTime(0, 0, 1), QTime(23, 59, 59), Text(LangId::NoRecordingsOnDrive)},
        {empty.Path().string(), QTime(0, 0, 1), QTime(23, 59, 59), Text(LangId::NoRecordingsOnDrive)},
        {m_other.Path().string(), QTime(10, 0, 1), QTime(10, 0, 0), Text(LangId::InvalidTimeRange)},
        {m_other.Path().string(), QTime(10, 0, 0), QTime(10, 0, 0), ""}, // equal times pass
    };
    for (const auto& c : cases) {
        // Cleared per case, so each expectation sees only that case's messages.
        m_messages.clear();
        CDlgSearchFile dialog;
        dialog.SetDrives({c.drive.empty() ? m_card.Path().string() : c.drive});
        dialog.SetTimeRange(QDateTime(day, c.start), QDateTime(day, c.end));
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        if (c.drive.empty()) Item<QComboBox>(dialog, CDlgSearchFile::kDriveId)->setEditText(" ");
        dialog.SendCommand(mfcx::kIdOk);
        EXPECT_EQ(m_messages, c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message})
            << c.drive;
        EXPECT_EQ(dialog.isVisible(), !c.message.isEmpty());
        // The chosen path stays empty in every case, including the accepted one on m_other.
        EXPECT_EQ(dialog.GetChosenPath(), "") << "no day folder on the drive";
        dialog.DestroyWindow();
    }
}

} // namespace
