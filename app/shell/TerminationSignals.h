#pragma once

// Ends the program in order when the session asks it to (SIGTERM at log-out
// or shut-down, SIGINT, SIGHUP): the signal is noted by its handler and
// acted upon in the event loop of the user-interface thread, where the
// handler given here runs, so the usual shut-down follows.

#include <QObject>

#include <functional>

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

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr; // child of this object
};
