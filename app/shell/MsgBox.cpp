/*
 * Keeps every message box on the user-interface thread. ShowMessageBox posts itself there from
 * other threads, and there it asks g_handler when one is set or runs DoMessageBox.
 * ShowQuestionWhile adds a 100 ms timer that withdraws the box once holds answers false.
 */
#include "MsgBox.h"

#include "DlgMsgTip.h"
#include "Language.h"
#include "LogMgr.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

MessageBoxHandler g_handler; // user-interface thread only

bool OnUserInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Before the application object exists, no thread counts as the user-interface thread, and
    // ShowMessageBox then shows nothing and answers 0.
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

int ShowMessageBox(const QString& text, UINT type)
{
    if (!OnUserInterfaceThread()) {
        // A worker never shows a window: the box waits for the
        // user-interface thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr)
            QMetaObject::invokeMethod(app, [text, type] { ShowMessageBox(text, type); }, Qt::QueuedConnection);
        return 0;
    }
    if (g_handler) return g_handler(text, type);
    return DoMessageBox(text, type);
}

int ShowMessageBox(LangId text, UINT type)
{
    return ShowMessageBox(CLanguage::GetInstance()->GetString(text), type);
}

int ShowQuestionWhile(LangId text, UINT type, const std::function<bool()>& holds)
{
    const QString words = CLanguage::GetInstance()->GetString(text);
    if (g_handler) {
        const int answer = g_handler(words, type);
        // A handler answers at once, so holds is looked at just once, after the answer.
        return holds() ? answer : kWithdrawn;
    }
    CLogMgr::GetInstance()->Write(2, "Message box: %s", words.toUtf8().constData());
    CDlgMsgTip box(type);
    box.SetMessage(words, QString());
    QTimer watch;
    // The timer and the lambda refer to box and holds on this stack frame. Both stay valid because
    // DoModal returns only when the box is done.
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (!holds()) box.EndDialog(kWithdrawn);
    });
    watch.start(100);
    return box.DoModal();
}

int DoMessageBox(const QString& text, UINT type)
{
    // What the user was told stays in the log, for a look afterwards.
    CLogMgr::GetInstance()->Write(2, "Message box: %s", text.toUtf8().constData());
    CDlgMsgTip box(type);
    box.SetMessage(text, QString());
    return box.DoModal();
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is handed back, so a test can put it back afterwards.
    return std::exchange(g_handler, std::move(handler));
}
