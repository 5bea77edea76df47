#pragma once

// Ends the program in order when the session asks it to (SIGTERM at log-out
// or shut-down, SIGINT, SIGHUP): the signal is noted by its handler and
// acted upon in the event loop of the user-interface thread, where the
// handler given here runs, so the usual shut-down follows.

#include <QObject>

#include <functional>

class QDialog;
class QSocketNotifier;

class CTerminationSignals final : public QObject
{
public:
    // At most one object at a time; the handlers are installed from here
    // on and the default actions restored at destruction.
    explicit CTerminationSignals(std::function<void()> onSignal);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // Ends the modal run of `main` as its Cancel would, without asking:
    // menus and modal windows open above it are cancelled first (a nested
    // run would otherwise hold the main one), and every modal dialog shown
    // from now on (one a handler opens next, or `main` itself when its run
    // had not begun yet) is cancelled as soon as its run begins.
    static void EndModalRun(QDialog& main);

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr; // child of this object
};
