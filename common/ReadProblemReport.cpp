/*
 * Turns each read problem into one described line, traces it to the debugger channel, hands it to
 * the module's log writer when one is set, and then notifies the process's listeners. The Report
 * helpers each fill a ReadProblem of one kind and pass it through ReportReadProblem. CDamageReport
 * keeps a sorted list of reported offsets so that each range is reported only once.
 * CThreadProblems registers a listener when it is built, keeps only the problems reported on the
 * thread it follows, and hands them out through Take.
 */
#include "ReadProblemReport.h"

#include "DebugTrace.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Atomic, because reports may come from any thread while SetProblemLogWriter changes it.
std::atomic<ProblemLogWriter> g_writer{nullptr};

} // namespace

void SetProblemLogWriter(ProblemLogWriter writer)
{
    g_writer = writer;
}

void ReportReadProblem(const ReadProblem& problem)
{
    const std::string line = DescribeReadProblem(problem);
    DebugTrace("%s", line.c_str());
    // Loaded once, so a writer cleared between the test and the call is never called as null.
    if (const ProblemLogWriter writer = g_writer.load()) writer(line);
    NotifyReadProblem(problem);
}

void ReportDamagedData(const char* path, int64_t offset, int64_t bytes, const ReadReason& reason)
{
    ReadProblem problem;
    problem.kind = ReadProblemKind::Damaged;
    problem.path = path != nullptr ? path : "";
    problem.offset = offset;
    problem.bytes = bytes;
    problem.reason = reason;
    ReportReadProblem(problem);
}

void ReportUnreadable(const char* path, int error)
{
    ReadProblem problem;
    problem.kind = ReadProblemKind::Unreadable;
    problem.path = path != nullptr ? path : "";
    problem.error = error;
    ReportReadProblem(problem);
}

namespace {

void ReportWithReason(ReadProblemKind kind, const char* path, const ReadReason& reason)
{
    ReadProblem problem;
    problem.kind = kind;
    problem.path = path != nullptr ? path : "";
    problem.reason = reason;
    ReportReadProblem(problem);
}

} // namespace

void ReportLeftOut(const char* path, const ReadReason& reason)
{
    ReportWithReason(ReadProblemKind::LeftOut, path, reason);
}

void ReportNotDecoded(const char* path, const ReadReason& reason)
{
    ReportWithReason(ReadProblemKind::NotDecoded, path, reason);
}

void CDamageReport::Skipped(const char* path, int64_t offset, int64_t bytes, const ReadReason& reason)
{
    // A binary search keeps m_reported sorted: with 100 and 300 recorded, 300 returns here and 200
    // goes in between them.
    const auto at = std::lower_bound(m_reported.begin(), m_reported.end(), offset);
    if (at != m_reported.end() && *at == offset) return;
    m_reported.insert(at, offset);
    ReportDamagedData(path, offset, bytes, reason);
}

CThreadProblems::CThreadProblems()
    : m_thread(std::this_thread::get_id()),
      m_listener(AddReadProblemListener([this](const ReadProblem& problem) {
          // The listener runs on the reporting thread, so comparing that thread's id with the
          // followed one picks out its problems.
          if (std::this_thread::get_id() != m_thread.load()) return;
          std::lock_guard lock(m_lock);
          m_heard.push_back(problem);
      }))
{
}

CThreadProblems::~CThreadProblems()
{
    RemoveReadProblemListener(m_listener);
}

void CThreadProblems::Follow(std::thread::id thread)
{
    m_thread = thread;
}

std::vector<ReadProblem> CThreadProblems::Take()
{
    std::lock_guard lock(m_lock);
    // Swaps in an empty vector under the lock, so a problem heard during the call lands in the
    // next Take.
    return std::exchange(m_heard, {});
}

void CDamageReport::Clear()
{
    m_reported.clear();
}
