// The main of the widget tests: one offscreen application for the whole
// program, with posted messages delivered on its thread.

#include "Message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A modal window that nobody answers would block its test until the test
// runner kills it. One left open this long fails the test and is closed, so
// the run goes on and names it.
void WatchForUnansweredModals()
{
    constexpr int kCheckMs = 1000;
    constexpr int kLimitChecks = 60;
    auto* timer = new QTimer(qApp);
    auto watched = std::make_shared<QPointer<QWidget>>();
    auto checks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [watched, checks] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal != watched->data()) {
            *watched = modal;
            *checks = 0;
            return;
        }
        if (++*checks < kLimitChecks) return;
        ADD_FAILURE() << "A modal window was left unanswered: " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\"";
        *checks = 0;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    });
    timer->start(kCheckMs);
}

// The font database is filled once, before any test, with the leak checker
// off: fontconfig keeps what it reads there for the life of the process in
// a form the checker takes for a leak. Matching such a block against its
// suppression had the checker read the symbol tables of every library
// loaded, at the end of each test (a third of a small widget test's CPU).
void FillTheFontDatabase()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    QFontDatabase().families();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Tests never need a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept to the end of the process: the offscreen platform does not free
    // its screen when the application goes.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    FillTheFontDatabase();
    mfcx::InstallMessageDelivery();
    WatchForUnansweredModals();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
