#include "TerminationSignals.h"

#include "Dialog.h"
#include "OutputRegister.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The write end of the newest object's pipe, where the handler writes.
std::atomic<int> g_signalPipe{-1};

void OnSignal(int signal)
{
    const auto byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe.load(), &byte, 1);
}

// The next byte of a pipe (0 when it is closed); the watchdog waits here.
char NextByte(int fd)
{
    char byte = 0;
    while (read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    return byte;
}

[[noreturn]] void EndAtOnce(int signal)
{
    // Outputs still being written (a conversion, a copy, an export held by
    // a slow disk) are removed: nothing half written stays behind.
    const int removed = COutputRegister::RemoveAll();
    char text[160];
    const int length = std::snprintf(text, sizeof text,
                                     "The program did not close in time after it was asked to end; it ends without "
                                     "saving, and removed %d unfinished output files.\n",
                                     std::max(removed, 0));
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, text, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
    _exit(128 + signal);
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
    if (pipe2(m_pipe, O_CLOEXEC) != 0) return;
    // The handler must never block on a full pipe.
    fcntl(m_pipe[1], F_SETFL, O_NONBLOCK);
    m_watchdog = std::thread([this] { Watch(); });
    g_signalPipe = m_pipe[1];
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
    int mine = m_pipe[1];
    if (g_signalPipe.compare_exchange_strong(mine, -1)) {
        for (int signal : kSignals)
            std::signal(signal, SIG_DFL);
    }
    if (m_watchdog.joinable()) {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        const char end = 0;
        [[maybe_unused]] const ssize_t written = write(m_pipe[1], &end, 1);
        m_watchdog.join();
    }
    for (int fd : m_pipe) {
        if (fd >= 0) close(fd);
    }
}

void CTerminationSignals::Watch()
{
    pthread_setname_np(pthread_self(), "end watchdog");
    const int signal = NextByte(m_pipe[0]);
    if (signal == 0) return;
    const auto asked = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard guard(m_lock);
                m_answered = true;
            }
            m_changed.notify_all();
            if (m_onSignal) m_onSignal();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(m_lock);
    if (!m_changed.wait_until(guard, asked + kAnswerTime, [this] { return m_answered || m_stopping; }))
        EndAtOnce(signal);
    if (!m_changed.wait_until(guard, asked + kCloseTime, [this] { return m_stopping; })) EndAtOnce(signal);
}

void CTerminationSignals::EndModalRun(QDialog* main)
{
    static ModalCanceller* canceller = nullptr;
    if (canceller == nullptr) {
        canceller = new ModalCanceller(qApp);
        qApp->installEventFilter(canceller);
    }
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == main || !window->isVisible() || !window->isModal()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->done(mfcx::kIdCancel);
        } else {
            window->close();
        }
    }
    // A main window whose run has not begun yet is caught as it shows.
    if (main != nullptr && main->isVisible()) main->done(mfcx::kIdCancel);
}
