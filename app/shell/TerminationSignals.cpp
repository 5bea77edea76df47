#include "TerminationSignals.h"

#include "Dialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1}; // written by the handler, read on the user-interface thread

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

// Cancels a modal dialog once its run has begun: done() before exec() has
// entered its loop would hide the dialog and leave the loop running.
void CancelWhenRunning(QDialog* dialog)
{
    QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(mfcx::kIdCancel); }, Qt::QueuedConnection);
}

// From the end of the session on, every modal dialog that shows is
// cancelled: the code after a cancelled box may open another one.
class ModalCanceller final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isWindow() && dialog->isModal()) CancelWhenRunning(dialog);
        }
        return false;
    }
};

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void()> onSignal) : m_onSignal(std::move(onSignal))
{
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (m_onSignal) m_onSignal();
    });
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

CTerminationSignals::~CTerminationSignals()
{
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void CTerminationSignals::EndModalRun(QDialog& main)
{
    static ModalCanceller* canceller = nullptr;
    if (canceller == nullptr) {
        canceller = new ModalCanceller(qApp);
        qApp->installEventFilter(canceller);
    }
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == &main || !window->isVisible() || !window->isModal()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->done(mfcx::kIdCancel);
        } else {
            window->close();
        }
    }
    // A main window whose run has not begun yet is caught as it shows.
    if (main.isVisible()) main.done(mfcx::kIdCancel);
}
