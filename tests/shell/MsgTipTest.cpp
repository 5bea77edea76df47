// The message box: its size from the text, its buttons and answers by box
// type, the keys, and boxes asked for by worker threads.

#include "ControlId.h"
#include "CxTextButton.h"
#include "DlgMsgTip.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "MsgBox.h"
#include "WndPopoTitle.h"
#include "QtTestSupport.h"
#include "ShellTestSupport.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

#include <thread>

namespace {

using testsupport::ProcessUntil;

// Tests the message box dialog at two levels: its static helpers MeasureText, BoxSize and Answer
// called as pure functions, and a live box run through DoModal with a queued action that inspects,
// keys or clicks it. MeasureText turns text into a widest-line width and a line count, BoxSize
// turns those into pixels, and Answer maps the button pressed to what a box of each type returns.
// Boxes asked for from worker threads and questions withdrawn when their condition ends go through
// ShowMessageBox and ShowQuestionWhile with a replaceable handler, so the tests can answer without
// a user.
TEST(MessageBoxSize, FollowsTheTextsWidestLineAndLineCount)
{
    // Traced from the rows: widest stops at 100, so 250 a's are 3 lines and 301 a's are 4 lines,
    // which with b, c and d make 7; 60 newlines stop at 50 lines; no row gives fewer than 3 lines.
    const struct
    {
        QString text;
        int widest;
        int lines;
        mfcx::Size box;
    } cases[] = {
        {"Saved.", 30, 3, {300, 174}},
        {QString(250, 'a'), 100, 3, {720, 174}},
        {QString(40, 'a') + "\r\n" + QString(45, 'b'), 45, 3, {390, 174}},
        {QString(60, '\n'), 30, 50, {300, 785}},
        {QString(301, 'a') + "\n" + QString(10, 'b') + "\nc\nd", 100, 7, {720, 226}},
        {QString(35, QChar(0x4E2D)), 70, 3, {540, 174}}, // wide characters count twice
    };
    // The rows fit a box 120 + 6 × widest wide and 135 + 13 × lines tall, so widest 45 gives 390
    // and 7 lines give 174 + 52 = 226.
    for (const auto& c : cases) {
        // widest goes in and comes out; the short text returns the 30 it was given, so 30 sets the
        // narrowest box, 300 pixels.
        int widest = 30;
        int lines = 0;
        CDlgMsgTip::MeasureText(c.text, widest, lines);
        EXPECT_EQ(widest, c.widest) << c.text.left(20).toStdString();
        EXPECT_EQ(lines, c.lines) << c.text.left(20).toStdString();
        EXPECT_EQ(CDlgMsgTip::BoxSize(widest, lines), c.box);
    }
}

TEST(MessageBoxAnswers, ByTypeAndButton)
{
    using mfcx::kIdCancel;
    using mfcx::kIdNo;
    using mfcx::kIdOk;
    using mfcx::kIdYes;
    const struct
    {
        UINT type;
        int ok;
        int cancel;
    } cases[] = {
        {MB_OK, kIdOk, kIdOk},
        {MB_OKCANCEL, kIdOk, kIdCancel},
        {MB_YESNOCANCEL, kIdYes, kIdCancel},
        {MB_YESNO, kIdYes, kIdNo},           // Esc on a question answers No
        {MB_OKCANCEL | 0x30, kIdOk, kIdCancel}, // an icon flag changes nothing
        {2, kIdOk, kIdOk},                    // other types are a plain OK box
    };
    for (const auto& c : cases) {
        // The first button answers OK or Yes by type, while Cancel becomes No on a yes/no box and
        // OK on a plain OK box.
        EXPECT_EQ(CDlgMsgTip::Answer(c.type, mfcx::kIdOk), c.ok) << c.type;
        EXPECT_EQ(CDlgMsgTip::Answer(c.type, mfcx::kIdCancel), c.cancel) << c.type;
        // kNoId answers kIdNo for every type in the table, MB_OK included.
        EXPECT_EQ(CDlgMsgTip::Answer(c.type, CDlgMsgTip::kNoId), kIdNo) << c.type;
    }
}

class MessageBoxes : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
        ASSERT_EQ(CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/english"), 1);
    }

    // Runs a box of the type; `act` runs inside its modal run with the box.
    int Run(UINT type, const std::function<void(CDlgMsgTip&)>& act)
    {
        // The box lives on this stack frame; singleShot(0) holds act until DoModal's own event
        // loop runs, so act sees the shown box and whatever it does ends the loop and sets the
        // return value.
        CDlgMsgTip box(type);
        box.SetMessage("Delete the recordings?", QString());
        QTimer::singleShot(0, [&] { act(box); });
        return box.DoModal();
    }

    static void Key(QWidget& target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
    }

    static std::vector<QString> ShownButtons(const CDlgMsgTip& box)
    {
        std::vector<QString> shown;
        for (const UINT id : {UINT{mfcx::kIdOk}, CDlgMsgTip::kNoId, UINT{mfcx::kIdCancel}}) {
            // The three ids are the first, middle and last button slots, whose labels change by
            // type, so the OK slot reads Yes on a question; hidden slots are skipped.
            auto* button = dynamic_cast<CCxTextButton*>(mfcx::GetDlgItem(&box, id));
            if (button != nullptr && button->isVisibleTo(&box)) shown.push_back(button->GetWindowText());
        }
        return shown;
    }
};

TEST_F(MessageBoxes, ButtonsAndKeysAnswerByType)
{
    std::vector<QString> shown;
    EXPECT_EQ(Run(MB_OKCANCEL, [&](CDlgMsgTip& box) { shown = ShownButtons(box); Key(box, Qt::Key_Return); }),
              mfcx::kIdOk);
    EXPECT_EQ(shown, (std::vector<QString>{"OK", "Cancel"}));
    EXPECT_EQ(Run(MB_OKCANCEL, [&](CDlgMsgTip& box) { Key(box, Qt::Key_Escape); }), mfcx::kIdCancel);

    EXPECT_EQ(Run(MB_YESNOCANCEL, [&](CDlgMsgTip& box) {
                  shown = ShownButtons(box);
                  mfcx::GetDlgItem(&box, CDlgMsgTip::kNoId)->setFocus();
                  Key(*mfcx::GetDlgItem(&box, CDlgMsgTip::kNoId), Qt::Key_Space);
              }),
              mfcx::kIdYes)
        << "Space is the first button wherever the focus is";
    EXPECT_EQ(shown, (std::vector<QString>{"Yes", "No", "Cancel"}));
    EXPECT_EQ(Run(MB_YESNOCANCEL,
                  [&](CDlgMsgTip& box) { static_cast<QAbstractButton*>(mfcx::GetDlgItem(&box, 7))->click(); }),
              mfcx::kIdNo);

    EXPECT_EQ(Run(MB_YESNO, [&](CDlgMsgTip& box) { shown = ShownButtons(box); Key(box, Qt::Key_Escape); }),
              mfcx::kIdNo);
    EXPECT_EQ(shown, (std::vector<QString>{"Yes", "No"}));

    EXPECT_EQ(Run(MB_OK, [&](CDlgMsgTip& box) {
                  shown = ShownButtons(box);
                  // The title bar's close button gives kIdOk on an OK box, the same answer Answer
                  // gives for Cancel on that type.
                  box.GetTitleBar()->CloseButton().click();
              }),
              mfcx::kIdOk);
    EXPECT_EQ(shown, (std::vector<QString>{"OK"}));
}

TEST_F(MessageBoxes, ButtonsSitInACentredRowAboveTheBottom)
{
    Run(MB_YESNOCANCEL, [&](CDlgMsgTip& box) {
        EXPECT_EQ(box.size(), QSize(300, 174)) << "a short text gives the smallest box";
        std::vector<QRect> places;
        for (const UINT id : {UINT{mfcx::kIdOk}, CDlgMsgTip::kNoId, UINT{mfcx::kIdCancel}})
            places.push_back(mfcx::GetDlgItem(&box, id)->geometry());
        // Buttons end 12 pixels above the 174-pixel box's bottom; QRect::bottom is inclusive,
        // hence the + 1.
        EXPECT_EQ(places[0].bottom() + 1, 174 - 12);
        EXPECT_EQ(places[1].left() - places[0].right() - 1, 15) << "a row of three is 15 apart";
        EXPECT_EQ(places[2].left() - places[1].right() - 1, 15);
        // Centred means the left margin equals the space after the last button to within a pixel,
        // which allows an odd leftover pixel.
        EXPECT_NEAR(places[0].left(), 300 - places[2].right() - 1, 1) << "centred";
        // The checks run inside the modal loop while the box is laid out; EndDialog ends that loop
        // so Run returns.
        box.EndDialog(0);
    });
    Run(MB_OK, [&](CDlgMsgTip& box) {
        const QRect ok = mfcx::GetDlgItem(&box, mfcx::kIdOk)->geometry();
        EXPECT_NEAR(ok.left(), 300 - ok.right() - 1, 1);
        EXPECT_EQ(ok.bottom() + 1, 174 - 12);
        box.EndDialog(0);
    });
}

// The line count is an estimate: a text the font wraps into more lines (a
// long line of wide characters) grows the box so its last line shows.
TEST_F(MessageBoxes, ATextWrappedIntoMoreLinesThanCountedShowsWhole)
{
    const QString text = "No recordings\n/tmp/folder/\n\n" + QString(90, QChar(0x635F)) + "\n\nShow the list?";
    int widest = 30;
    int lines = 0;
    CDlgMsgTip::MeasureText(text, widest, lines);
    const mfcx::Size counted = CDlgMsgTip::BoxSize(widest, lines);
    CDlgMsgTip box(MB_YESNO);
    box.SetMessage(text, QString());
    ASSERT_TRUE(box.CreateModeless(nullptr));
    // Measures how tall the font lays the text out in the text area, the box width less its
    // 120-pixel frame, with a height of 1 << 20 so nothing is clipped.
    const int wrapped = QFontMetrics(CGlobalFont::Instance().GetNormalFont())
                            .boundingRect(QRect(0, 0, counted.cx - 120, 1 << 20), Qt::TextWordWrap, text)
                            .height();
    // 135 is the box height outside the text area in BoxSize's formula, so this checks the font
    // needs more room than the counted lines give.
    ASSERT_GT(wrapped, counted.cy - 135) << "the font wraps it into more lines than counted";
    EXPECT_EQ(box.width(), counted.cx);
    // The box keeps the counted width and grows only in height, enough for the wrapped text.
    EXPECT_GE(box.height() - 135, wrapped);
    box.DestroyWindow();
}

TEST_F(MessageBoxes, AWorkersBoxWaitsForTheUserInterfaceThread)
{
    std::vector<std::pair<QString, std::thread::id>> asked;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const QString& text, UINT) {
        asked.emplace_back(text, std::this_thread::get_id());
        return mfcx::kIdOk;
    });
    int answer = -1;
    // On a worker, ShowMessageBox returns 0 at once and hands the request on; after the join the
    // handler has still not run, because the user-interface thread has not yet processed events.
    std::thread worker([&] { answer = ShowMessageBox(LangId::Loading, MB_OK); });
    worker.join();
    EXPECT_EQ(answer, 0) << "the worker does not wait for an answer";
    EXPECT_TRUE(asked.empty());
    // ProcessUntil runs this thread's event loop until the handler has been called, and the
    // recorded id shows it ran here.
    ASSERT_TRUE(ProcessUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0].first, "Loading");
    EXPECT_EQ(asked[0].second, std::this_thread::get_id());

    EXPECT_EQ(ShowMessageBox("Now", MB_OKCANCEL), mfcx::kIdOk) << "the user-interface thread gets the answer";
    // Restoring the earlier handler keeps this one, which refers to locals of this test, from
    // outliving them.
    SetMessageBoxHandler(previous);
}

// A question about something that ends while it is open is taken down,
// however the user would have answered; while it still holds, the answer
// counts.
TEST_F(MessageBoxes, AQuestionGoesWhenWhatItAsksAboutEnds)
{
    bool running = true;
    QTimer::singleShot(300, [&] { running = false; });
    // No handler is set, so a real box opens; 300 ms later the condition turns false and the box
    // is taken down with kWithdrawn instead of an answer.
    EXPECT_EQ(ShowQuestionWhile(LangId::Loading, MB_OKCANCEL, [&] { return running; }), kWithdrawn);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is down";

    int answer = mfcx::kIdOk;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const QString&, UINT) { return answer; });
    running = true;
    // The condition still holds once the handler has answered, so its kIdOk is returned.
    EXPECT_EQ(ShowQuestionWhile(LangId::Loading, MB_OKCANCEL, [&] { return running; }), mfcx::kIdOk);
    SetMessageBoxHandler([&](const QString&, UINT) {
        running = false; // ended while the user read the box
        return answer;
    });
    // The condition is checked again after the answer; it has turned false, so the answer is
    // dropped.
    EXPECT_EQ(ShowQuestionWhile(LangId::Loading, MB_OKCANCEL, [&] { return running; }), kWithdrawn);
    SetMessageBoxHandler(previous);
}

} // namespace
