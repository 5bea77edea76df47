#pragma once

// Ends the program when the session asks it to (SIGTERM at log-out or
// shut-down, SIGINT, SIGHUP). The signal handler only notes the signal; a
// watchdog thread of this object hands the request to the user-interface
// thread, where the handler given here runs, so the usual shut-down
// follows. When the user-interface thread does not take up the request
// within kAnswerTime (it is stuck, or busy outside any event loop), or the
// program has not ended kCloseTime after the signal, the watchdog ends the
// process at once with the exit status 128 + the signal: nothing more is
// written, so the settings file stays as it was (recordings are only ever
// read), and the outputs still being written (COutputRegister) are removed
// first, so that no file half written stays under an output's name.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QDialog;

class CTerminationSignals final : public QObject
{
public:
    // Long enough for a loaded machine (making the map alone holds the
    // thread for seconds there), short enough not to hold a session's end.
    static constexpr std::chrono::seconds kAnswerTime{10};
    static constexpr std::chrono::seconds kCloseTime{30};

    // Made on the user-interface thread. The handlers are installed from
    // here on and serve the newest object; its destruction restores the
    // default actions. Destruction ends the watch.
    explicit CTerminationSignals(std::function<void()> onSignal);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // Ends the modal run of `main` (null: no main window runs yet) as its
    // Cancel would, without asking: menus and modal windows open above it
    // are cancelled first (a nested run would otherwise hold the main one),
    // and every modal dialog shown from now on (one a handler opens next,
    // or the main window when its run had not begun yet) is cancelled as
    // soon as its run begins.
    static void EndModalRun(QDialog* main);

private:
    // The watchdog thread's body.
    void Watch();

    const std::function<void()> m_onSignal;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_answered = false; // guarded by m_lock: the handler has run
    bool m_stopping = false; // guarded by m_lock: the object is going
    // Signals, and the end of the watch (0), to the watchdog.
    int m_pipe[2] = {-1, -1};
    std::thread m_watchdog;
};
