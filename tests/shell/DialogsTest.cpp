// The shell's small popups: the password prompt, the about box, the log
// panel and the loading popup, each also drawn with the built theme into
// the build folder's screenshots/ for a look.

#include "AboutDlg.h"
#include "ControlId.h"
#include "DlgLoading.h"
#include "DlgMsgTip.h"
#include "DlgPanelLog.h"
#include "DlgPassword.h"
#include "ProgramFolderTest.h"
#include "SkinNames.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTimer>

namespace {

using testsupport::ProcessUntil;

// The program folder the build made, with its theme and language texts.
class ShellDialogs : public testsupport::ProgramFolderTest
{
protected:
    // The current language's text for an id, used to build the expected messages.
    static QString Text(LangId id) { return CLanguage::GetInstance()->GetString(id); }
};

// qobject_cast gives null for a missing control or one of another type. No failure is recorded
// here, so tests assert non-null where they need the control.
template <typename Control> Control* Item(QWidget& dialog, UINT id)
{
    return qobject_cast<Control*>(mfcx::GetDlgItem(&dialog, id));
}

TEST_F(ShellDialogs, PasswordPromptTakesAPasswordOnlyWhenThereIsOne)
{
    CDlgPassword prompt;
    ASSERT_TRUE(prompt.CreateModeless(nullptr));
    auto* field = Item<QLineEdit>(prompt, CDlgPassword::kPasswordId);
    auto* remember = Item<QCheckBox>(prompt, CDlgPassword::kRememberId);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(remember, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(remember->isChecked()) << "SAVE defaults to 1";
    Save(prompt, "password.png");

    // OK on an empty field shows PasswordEmpty and does not close the prompt.
    prompt.SendCommand(mfcx::kIdOk);
    EXPECT_EQ(m_messages, std::vector<QString>{Text(LangId::PasswordEmpty)});
    EXPECT_TRUE(prompt.isVisible()) << "an empty password keeps the prompt open";

    field->setText(QString(40, 'p'));
    EXPECT_EQ(field->text().size(), CDlgPassword::kMaxLength) << "33 characters cannot be typed";
    // Thirteen copies of U+5BC6 fit the field's length, but in UTF-8 they take 3 bytes each, 39 in
    // all. OK therefore shows PasswordTooLong and stores nothing.
    field->setText(QString(13, QChar(0x5BC6)));
    prompt.SendCommand(mfcx::kIdOk);
    EXPECT_EQ(m_messages.back(), Text(LangId::PasswordTooLong)) << "39 bytes do not fit the store";
    EXPECT_FALSE(CSetting::GetInstance()->HasPassword());
    prompt.DestroyWindow();

    CDlgPassword again;
    // The zero-delay timer fires inside DoModal's event loop, so the field is filled and OK is
    // sent while the prompt runs modally.
    QTimer::singleShot(0, [&] {
        Item<QLineEdit>(again, CDlgPassword::kPasswordId)->setText("s3cret");
        Item<QCheckBox>(again, CDlgPassword::kRememberId)->setChecked(false);
        again.SendCommand(mfcx::kIdOk);
    });
    EXPECT_EQ(again.DoModal(), mfcx::kIdOk);
    CSetting* setting = CSetting::GetInstance();
    EXPECT_EQ(setting->GetPasswordSave(), 0);
    ASSERT_EQ(setting->GetPasswordCount(), 1);
    EXPECT_STREQ(setting->GetPasswordList(), "s3cret");
    // The stored password must not appear as plain text in the theme's authz.dat.
    EXPECT_EQ(testsupport::ReadFile(DataFolder() + "Theme/authz.dat").find("s3cret"), std::string::npos);

    // Cancel ends with kIdCancel and leaves the password from the previous prompt in place.
    CDlgPassword cancelled;
    QTimer::singleShot(0, [&] {
        Item<QLineEdit>(cancelled, CDlgPassword::kPasswordId)->setText("other");
        cancelled.SendCommand(mfcx::kIdCancel);
    });
    EXPECT_EQ(cancelled.DoModal(), mfcx::kIdCancel);
    EXPECT_STREQ(setting->GetPasswordList(), "s3cret") << "Cancel stores nothing";
}

TEST_F(ShellDialogs, AboutBoxShowsTheVersion)
{
    {
        CAboutDlg about;
        ASSERT_TRUE(about.CreateModeless(nullptr));
        EXPECT_EQ(Item<QLabel>(about, CAboutDlg::kVersionId)->text(), GetProgramFileVersion());
        EXPECT_EQ(Item<QLabel>(about, CAboutDlg::kTextId)->text(), Text(LangId::AboutText));
        EXPECT_EQ(about.windowTitle(), Text(LangId::About));
        Save(about, "about.png");
        about.DestroyWindow();
    }
    testsupport::TempDir program;
    // A ver.ini with a VERSION entry in its [FILE] section gives that text as it stands, spaces
    // included. The built program folder gives an empty version.
    testsupport::WriteFile(program.Path() / "ver.ini", "[FILE]\nVERSION=7.3.1 build 12\n");
    EXPECT_EQ(GetVerIniVersion(program.Folder()), "7.3.1 build 12") << "ver.ini wins";
    EXPECT_EQ(GetVerIniVersion(ProgramFolder()), "");
}

TEST_F(ShellDialogs, LogPanelListsTheRunsOfAValidRange)
{
    CDlgPanelLog panel;
    int asked = 0;
    // The stub counts its calls and returns the same two runs whatever range it is asked for.
    panel.SetRecordSource([&](const SYSTEMTIME&, const SYSTEMTIME&) {
        ++asked;
        SYSTEMTIME start = {};
        start.wYear = 2024;
        start.wMonth = 3;
        start.wDay = 5;
        start.wHour = 8;
        SYSTEMTIME end = start;
        end.wHour = 17;
        end.wMinute = 30;
        return std::vector<UserLogRecord>{{"admin", start, end}, {"operator", start, end}};
    });
    panel.resize(640, 300);
    ASSERT_TRUE(panel.CreateModeless(nullptr));
    auto* list = Item<QTableWidget>(panel, CDlgPanelLog::kListId);
    ASSERT_NE(list, nullptr);
    // The list spans the full width below y=100, so in a 300-high panel it is 200 high.
    EXPECT_EQ(list->geometry(), QRect(0, 100, 640, 200)) << "below the pickers";
    EXPECT_EQ(Item<QDateTimeEdit>(panel, CDlgPanelLog::kStartTimeId)->time().toString("HH:mm:ss"), "00:00:00");
    EXPECT_EQ(Item<QDateTimeEdit>(panel, CDlgPanelLog::kEndTimeId)->time().toString("HH:mm:ss"), "23:59:59");

    // Column 0 numbers the rows from 1, column 1 holds the user and column 3 the end time as
    // yyyy-MM-dd HH:mm:ss.
    panel.SendCommand(CDlgPanelLog::kQueryId);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 0)->text(), "2");
    EXPECT_EQ(list->item(1, 1)->text(), "operator");
    EXPECT_EQ(list->item(0, 3)->text(), "2024-03-05 17:30:00");
    Save(panel, "log-panel.png");

    // With the end at 00:00:00, equal to the default start, the source is not called. The list is
    // emptied and InvalidTimeRange is shown.
    Item<QDateTimeEdit>(panel, CDlgPanelLog::kEndTimeId)->setTime(QTime(0, 0, 0));
    panel.SendCommand(CDlgPanelLog::kQueryId);
    EXPECT_EQ(asked, 1) << "start equal to end asks nothing";
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(m_messages, std::vector<QString>{Text(LangId::InvalidTimeRange)});
    panel.DestroyWindow();
}

TEST_F(ShellDialogs, LoadingPopupAnimatesWhileShown)
{
    const struct
    {
        int delay;
        int milliseconds;
    } timing[] = {{0, 100}, {4, 100}, {5, 50}, {8, 80}, {100, 1000}};
    // In these samples a delay of 0 or 4 gives 100 ms. Otherwise the frame lasts the delay times
    // 10: 5 gives 50, 8 gives 80 and 100 gives 1000.
    for (const auto& t : timing) EXPECT_EQ(CAnimatedPicture::FrameMilliseconds(t.delay), t.milliseconds);

    CDlgLoading loading;
    ASSERT_TRUE(loading.CreateModeless(nullptr));
    // Hiding first leaves the picture loaded but stopped. Showing then starts it, and the frame
    // must change within 1000 ms.
    loading.HideLoading();
    ASSERT_TRUE(loading.Picture().HasPicture()) << "the theme's loading.gif";
    EXPECT_FALSE(loading.Picture().IsPlaying());
    loading.ShowLoading();
    EXPECT_TRUE(loading.isVisible());
    const int first = loading.Picture().CurrentFrame();
    EXPECT_TRUE(ProcessUntil([&] { return loading.Picture().CurrentFrame() != first; }, 1000));
    Save(loading, "loading.png");
    // The window mask leaves out the corner pixel.
    EXPECT_FALSE(loading.mask().contains(QPoint(0, 0))) << "rounded corners";
    loading.HideLoading();
    EXPECT_FALSE(loading.isVisible());
    EXPECT_FALSE(loading.Picture().IsPlaying());
    loading.DestroyWindow();
}

// A pipe named like the theme's picture is refused at once instead of
// hanging the window on its open.
TEST_F(ShellDialogs, LoadingPictureReadsRegularFilesOnly)
{
    testsupport::TempDir dir;
    const std::string pipe = dir.Folder() + "loading.gif";
    // A FIFO with the theme picture's name. Load must refuse it, and the directory too, without
    // blocking. The theme's own loading.gif then loads.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CAnimatedPicture picture;
    EXPECT_FALSE(picture.Load(QString::fromStdString(pipe)));
    EXPECT_FALSE(picture.Load(QString::fromStdString(dir.Folder())));
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_TRUE(picture.Load(QString::fromStdString(CSetting::GetInstance()->GetThemePath() + SkinNames::kLoadingGif)));
}

TEST_F(ShellDialogs, MessageBoxesAsTheyLook)
{
    const struct
    {
        const char* file;
        UINT type;
        QString text;
    } boxes[] = {
        {"message-ok.png", MB_OK, "The recordings were copied."},
        {"message-question.png", MB_YESNOCANCEL,
         "The clip list holds jobs of other recordings.\nRemove them and start a new list?"},
        {"message-long.png", MB_OKCANCEL,
         "The folder could not be read: /media/operator/SD-card 2024-05-06/DVR/record/20240506/channel 03 "
         "has no recordings of a known recorder, or they could not be opened."},
    };
    // Each box type is drawn with its text, including one long path that must wrap, and saved for
    // a look. Only the creation is checked.
    for (const auto& box : boxes) {
        CDlgMsgTip tip(box.type);
        tip.SetMessage(box.text, QString());
        ASSERT_TRUE(tip.CreateModeless(nullptr));
        Save(tip, box.file);
        tip.DestroyWindow();
    }
}

TEST_F(ShellDialogs, ChineseTextsAsTheyLook)
{
    // Switching to the Chinese language file must return 1 before the prompt and a message box are
    // drawn with its texts.
    ASSERT_EQ(CLanguage::GetInstance()->SetLanguageFile(ProgramFolder() + "language/chinese"), 1);
    CDlgPassword prompt;
    ASSERT_TRUE(prompt.CreateModeless(nullptr));
    Save(prompt, "password-chinese.png");
    prompt.DestroyWindow();
    CDlgMsgTip tip(MB_YESNO);
    tip.SetMessage(Text(LangId::PasswordLocked), QString());
    ASSERT_TRUE(tip.CreateModeless(nullptr));
    Save(tip, "message-chinese.png");
    tip.DestroyWindow();
}

} // namespace
