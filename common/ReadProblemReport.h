#pragma once

// Reporting a read problem from a module (a plug-in, the disk reader, the
// core): one line on the debugger channel and in the module's log, then the
// process's listeners (ReadProblems.h), which tell the user. Readers call
// ReportDamagedData when they resume at the next valid frame after damage,
// ReportUnreadable when a file or folder they were asked for cannot be opened
// or listed; a folder search calls ReportLeftOut for every file of its
// format that it does not list; a reader calls ReportNotDecoded at its open
// for each track of the recording it does not deliver (a codec the player
// does not decode).

#include "ReadProblems.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where this module writes its problem lines besides the debugger channel;
// none by default. Set at load, before any report (a plug-in's framework
// sets its log object), and cleared (null) at unload. The text is not
// escaped: the log writer does that.
using ProblemLogWriter = void (*)(const std::string& line);
void SetProblemLogWriter(ProblemLogWriter writer);

void ReportReadProblem(const ReadProblem& problem);
// `reason`: what was wrong, where the reader can say (cut short); may be empty.
void ReportDamagedData(const char* path, int64_t offset, int64_t bytes, const ReadReason& reason = {});
void ReportUnreadable(const char* path, int error);
// `reason` says why the file is not listed.
void ReportLeftOut(const char* path, const ReadReason& reason);
// `reason` says which track of the recording is not played, and why.
void ReportNotDecoded(const char* path, const ReadReason& reason);

// A reader's account of the damage it passed over: each damaged range is
// reported once per reader, however often a seek brings the reader past it
// again. One thread at a time (the reader's lock).
class CDamageReport
{
public:
    void Skipped(const char* path, int64_t offset, int64_t bytes, const ReadReason& reason = {});
    // Forgets what was reported (a reader opened on another file).
    void Clear();

private:
    std::vector<int64_t> m_reported; // offsets of reported ranges, sorted
};

// The read problems reported on one thread while the object lives: what a
// caller's own reads met, apart from what other threads (a playback, a
// search) report meanwhile, perhaps of the same files.
class CThreadProblems
{
public:
    // Hears the problems of the thread that makes the object.
    CThreadProblems();
    ~CThreadProblems();
    CThreadProblems(const CThreadProblems&) = delete;
    CThreadProblems& operator=(const CThreadProblems&) = delete;

    // Hears the problems of that thread from now on instead.
    void Follow(std::thread::id thread);
    // What was heard since the last call, in the order it came.
    std::vector<ReadProblem> Take();

private:
    std::atomic<std::thread::id> m_thread;
    std::mutex m_lock;
    std::vector<ReadProblem> m_heard; // guarded by m_lock
    const int m_listener;
};
