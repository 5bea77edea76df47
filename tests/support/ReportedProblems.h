#pragma once

// The read problems reported in the process while an object lives.

#include "ReadProblems.h"

#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

class ReportedProblems
{
public:
    ReportedProblems()
        : m_id(AddReadProblemListener([this](const ReadProblem& problem) {
              std::lock_guard lock(m_lock);
              m_problems.push_back(problem);
          }))
    {
    }
    ~ReportedProblems() { RemoveReadProblemListener(m_id); }
    ReportedProblems(const ReportedProblems&) = delete;
    ReportedProblems& operator=(const ReportedProblems&) = delete;

    // What was reported since the last call.
    std::vector<ReadProblem> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_problems, {});
    }

private:
    std::mutex m_lock;
    std::vector<ReadProblem> m_problems; // guarded by m_lock
    const int m_id;
};

} // namespace testsupport
