#pragma once

// One copy of a recording file on a worker thread ("copy"), through the
// core (AVPLAY_CopyFile, so that the format's plug-in copies its own file
// layout), replacing what the user chose to replace at the target. Its
// progress can be read at any moment and it can be cancelled; a copy that
// does not end whole (cancelled, a write failed, the program ends) leaves
// the target as it was: the copy is written under a temporary name beside
// it and renamed over it only when whole.
//
// Thread: made, read, cancelled and destroyed on one thread (the
// user-interface thread); the worker shares only the atomics with it and
// never waits on that thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CRecordingCopy
{
public:
    enum class State
    {
        Running,
        Copied,
        Failed,
        Cancelled,
    };

    // Starts the copy. `plugin`: the plug-in of the current search, empty
    // for the core's own copy.
    CRecordingCopy(std::string plugin, std::string source, std::string target);
    // Cancels a copy that still runs and waits for its worker.
    ~CRecordingCopy();
    CRecordingCopy(const CRecordingCopy&) = delete;
    CRecordingCopy& operator=(const CRecordingCopy&) = delete;

    State GetState() const { return m_state; }
    // Bytes copied so far, and the source's size once the copy has begun (0
    // before).
    uint64_t Copied() const { return m_copied; }
    uint64_t Total() const { return m_total; }
    const std::string& Source() const { return m_source; }
    const std::string& Target() const { return m_target; }
    // The copy stops after the piece it is writing; its state becomes
    // Cancelled, unless it had ended already.
    void Cancel() { m_cancel = true; }

private:
    void Run();

    const std::string m_plugin;
    const std::string m_source;
    const std::string m_target;
    std::atomic<State> m_state{State::Running};
    std::atomic<uint64_t> m_copied{0};
    std::atomic<uint64_t> m_total{0};
    std::atomic<bool> m_cancel{false};
    std::thread m_worker; // last: it starts once the rest is made
};
