#pragma once

// One running instance of the program per user, and the hand-over of a
// second start to it. The first instance holds the user's instance lock
// and listens on a local socket beside it, in the user's private runtime
// folder (or, where that path would be too long for a socket, in the
// user's private folder /tmp/ZorvanePlayer-<uid>/; the program's log names
// the socket or why there is none); a later start that finds the lock held
// connects there and hands over one message, the wParam of WM_HANDOVER
// (whether it wrote the hand-over file). Only processes of the same user
// are heard: the folder admits no one else and every peer's user is
// checked. User-interface thread only.

#include "WinTypes.h"

#include <QObject>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

class CInstanceChannel final : public QObject
{
public:
    using HandOverHandler = std::function<void(int wParam)>;

    CInstanceChannel();
    ~CInstanceChannel() override;

    // True when this process now holds the user's instance lock.
    bool TakeLock();
    bool HoldsLock() const { return m_lock != nullptr; }
    // Listens for later starts (only while the lock is held); each hand-over
    // arrives at the handler through the event loop.
    bool Listen(HandOverHandler handler);
    // Gives the lock up and stops listening, so a new start becomes the
    // first instance.
    void Close();

    // A later start: a connection to the running instance, or null when none
    // answers within the time.
    static std::unique_ptr<QLocalSocket> ConnectToRunning(int milliseconds);
    // Sends the hand-over and waits until it left; false when it could not.
    static bool SendHandOver(QLocalSocket& socket, int wParam);

    // The fixed name of the program's instance lock.
    static constexpr const char* kInstanceName = "Tovin_6F3A2C1D-84B7-4E59-A0D2-7C15E9B3F486";

private:
    void OnConnection();

    HANDLE m_lock = nullptr;
    QLocalServer* m_server = nullptr; // child of this object while listening
    HandOverHandler m_handler;
};
