// The file association dialogs: the list of extensions (the fixed ones and
// those of found recordings), OK setting and removing the program's
// associations only, as the desktop's MIME database then reads them, and
// the start-up question.

#include "DlgFileRelation.h"
#include "DlgRelation.h"
#include "IniFile.h"
#include "PrivateProfile.h"
#include "SetupTestSupport.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <cstring>

namespace {

using setuptest::Item;

const std::vector<std::string> kFixedRows = {".mdv", ".mdvx", ".avi", ".264", ".grec", ".h264", ".mp4", ".265", ".cv1"};

class Relations : public setuptest::SetupDialogs
{
protected:
    static _tagRecGroupItem Group(const char* firstPath, int count = 1)
    {
        _tagRecGroupItem group{};
        std::strncpy(group.path[0], firstPath, MAX_PATH - 1);
        group.count = count;
        return group;
    }
    std::string MimeApps() const { return Home().Folder() + "config/mimeapps.list"; }
    // The extensions the user's MIME database maps to the program's types,
    // as the database tools compiled them (empty without those tools).
    std::string Globs() const { return testsupport::ReadFile(Home().Folder() + "data/mime/globs2"); }
    static void SetChecked(QTreeWidget& list, const std::string& extension, bool on)
    {
        const auto rows = list.findItems(QString::fromStdString(extension), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << extension;
        rows.front()->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
};

TEST_F(Relations, TheListHoldsTheFixedExtensionsAndThoseOfFoundRecordings)
{
    {
        CDlgFileRelation dialog;
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        EXPECT_EQ(dialog.GetExtensions(), kFixedRows) << "no search done";
        dialog.DestroyWindow();
    }
    const std::vector<_tagRecGroupItem> groups = {
        Group("/media/rec/2024-03-01/ch01.MDV"),       // listed already, in other letters
        Group("/media/rec/2024-03-01/ch01_0900.svr"), // a new extension
        Group("/media/rec/day.v2/ch01_0001"),         // a dot in a folder name only
        Group("/media/rec/b/ch02.svr"),               // listed by now
        Group("/media/rec/c/ch01.x y"),               // no valid extension
        Group("/media/rec/d/ch01.hdt", 0),            // a group without files
        Group("/media/rec/e/ch03.hdt"),
    };
    CDlgFileRelation dialog;
    dialog.SetGroupList(&groups);
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    std::vector<std::string> expected = kFixedRows;
    expected.insert(expected.end(), {".svr", ".hdt"});
    EXPECT_EQ(dialog.GetExtensions(), expected);
    auto* list = Item<QTreeWidget>(dialog, CDlgFileRelation::kListId);
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked) << "nothing associated yet";
    EXPECT_EQ(list->headerItem()->text(0), Text(LangId::FileType));
    Save(dialog, "file-associations.png");
    dialog.DestroyWindow();
}

TEST_F(Relations, OkSetsAndRemovesOnlyTheProgramsAssociations)
{
    CSetting& setting = *CSetting::GetInstance();
    ASSERT_TRUE(setting.SetFileRelation(".avi", true));
    CIniFile mimeApps = CIniFile::Load(MimeApps()).value_or(CIniFile{});
    mimeApps.SetValue("Default Applications", "video/mp4", "mpv.desktop;");
    mimeApps.SetValue("Added Associations", "video/x-msvideo", "vlc.desktop;");
    ASSERT_TRUE(mimeApps.Save(MimeApps()));

    const std::vector<_tagRecGroupItem> groups = {Group("/media/rec/ch01.svr")};
    {
        CDlgFileRelation dialog;
        dialog.SetGroupList(&groups);
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        auto* list = Item<QTreeWidget>(dialog, CDlgFileRelation::kListId);
        EXPECT_EQ(list->findItems(".avi", Qt::MatchExactly).front()->checkState(0), Qt::Checked);
        SetChecked(*list, ".avi", false);
        SetChecked(*list, ".264", true);
        SetChecked(*list, ".svr", true);
        dialog.SendCommand(mfcx::kIdOk);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(setting.IsFileRelated(".avi"), 0);
    EXPECT_EQ(setting.IsFileRelated(".264"), 1);
    EXPECT_EQ(setting.IsFileRelated(".svr"), 1);
    EXPECT_EQ(setting.IsFileRelated(".mdv"), 0);
    const CIniFile after = CIniFile::Load(MimeApps()).value_or(CIniFile{});
    EXPECT_EQ(after.GetValue("Default Applications", "video/mp4").value_or(""), "mpv.desktop;");
    EXPECT_EQ(after.GetValue("Added Associations", "video/x-msvideo").value_or(""), "vlc.desktop;");
    if (!Globs().empty()) {
        // The desktop's tools compile the packages in the background.
        EXPECT_TRUE(testsupport::ProcessUntil(
            [&] {
                const std::string globs = Globs();
                return globs.find(":application/x-zorvane-svr:*.svr\n") != std::string::npos &&
                       globs.find(":application/x-zorvane-264:*.264\n") != std::string::npos &&
                       globs.find("*.avi") == std::string::npos;
            },
            10000))
            << Globs();
    }

    // Cancel changes nothing.
    CDlgFileRelation dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    SetChecked(*Item<QTreeWidget>(dialog, CDlgFileRelation::kListId), ".264", false);
    dialog.SendCommand(mfcx::kIdCancel);
    EXPECT_EQ(setting.IsFileRelated(".264"), 1);
}

TEST_F(Relations, AssociationsThatCannotBeWrittenAreReported)
{
    // A folder where the user's defaults list should be.
    std::filesystem::create_directories(MimeApps());
    CDlgFileRelation dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    SetChecked(*Item<QTreeWidget>(dialog, CDlgFileRelation::kListId), ".264", true);
    dialog.SendCommand(mfcx::kIdOk);
    EXPECT_EQ(m_messages, std::vector<QString>{Text(LangId::AssociationsNotSaved)});
    EXPECT_EQ(CSetting::GetInstance()->IsFileRelated(".264"), 0);
}

TEST_F(Relations, TheStartQuestionStoresItsBoxAtOnceAndAssociatesOnOk)
{
    {
        CDlgRelation question;
        ASSERT_TRUE(question.CreateModeless(nullptr));
        Save(question, "association-question.png");
        auto* askAtStart = Item<QCheckBox>(question, CDlgRelation::kAskAtStartId);
        EXPECT_TRUE(askAtStart->isChecked());
        askAtStart->click();
        question.SendCommand(mfcx::kIdCancel);
    }
    EXPECT_EQ(LoadSettings().m_autoCheck, 0) << "stored although the question was cancelled";
    EXPECT_EQ(CSetting::GetInstance()->IsFileRelated(".264"), 0);

    CDlgRelation question;
    ASSERT_TRUE(question.CreateModeless(nullptr));
    question.SendCommand(mfcx::kIdOk);
    for (const char* extension : {".264", ".avi", ".grec", ".h264", ".mdv", ".mdvx"})
        EXPECT_EQ(CSetting::GetInstance()->IsFileRelated(extension), 1) << extension;
    EXPECT_EQ(CSetting::GetInstance()->IsFileRelated(".mp4"), 0);
}

TEST_F(Relations, AStartWithoutAPathAsksWhileARecordingTypeIsNotThePrograms)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    auto questionsAsked = [&](const std::vector<std::string>& args) {
        CSetting::ReleaseSetting();
        CSetting* setting = CSetting::GetInstance();
        int asked = 0;
        setting->SetAssociationQuestion([&] { ++asked; });
        setting->Load(args, ProgramFolder());
        return asked;
    };
    EXPECT_EQ(questionsAsked({program}), 1) << "nothing associated";
    EXPECT_EQ(questionsAsked({program, Home().Folder()}), 0) << "a start with a folder";
    ASSERT_TRUE(WritePrivateProfileStringA("SYSTEM", "AUTOCHK", "0", SettingsFile().c_str()));
    EXPECT_EQ(questionsAsked({program}), 0) << "the user chose not to be asked";
    ASSERT_TRUE(WritePrivateProfileStringA("SYSTEM", "AUTOCHK", "1", SettingsFile().c_str()));
    for (const char* extension : {".264", ".avi", ".h264", ".grec", ".mdv", ".mdvx"})
        ASSERT_TRUE(CSetting::GetInstance()->SetFileRelation(extension, true));
    EXPECT_EQ(questionsAsked({program}), 0) << "every type opens with the program";
    ASSERT_TRUE(CSetting::GetInstance()->SetFileRelation(".mdvx", false));
    EXPECT_EQ(questionsAsked({program}), 1);
}

} // namespace
