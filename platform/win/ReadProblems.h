#pragma once

// Problems met while reading outside data that the user should hear of:
// damaged data passed over inside a recording, a file or folder that could
// not be read. Readers report them (see ReadProblemReport.h, which also
// writes the module's log line); the program and the tools listen and tell
// the user. The channel exists once per process, as this library does, so
// the reports of a plug-in reach the program that loaded it.

#include "WinExport.h"

#include <cstdint>
#include <functional>
#include <string>

enum class ReadProblemKind
{
    Damaged,    // bytes of a recording passed over to reach the next valid frame
    Unreadable, // a file or folder that could not be opened or listed
    LeftOut,    // a file that a folder search did not list, with the reason
};

struct ReadProblem
{
    ReadProblemKind kind = ReadProblemKind::Damaged;
    std::string path;   // the recording, file or folder
    int64_t offset = 0; // Damaged: where the passed-over bytes begin
    int64_t bytes = 0;  // Damaged: how many bytes were passed over
    int error = 0;      // Unreadable: the errno of the failure
    std::string reason; // LeftOut: why the file was not listed; Damaged and
                        // Unreadable: what was wrong or what to do, where the
                        // reader can say ("cut short")
};

// The problem as one line of text (not escaped): "damaged data in <path> at
// offset <n>: <m> bytes skipped", "<path>: cannot be read: <error>" (both
// with the reason in brackets when there is one), or "<path>: not listed:
// <reason>".
WINPORT_API std::string DescribeReadProblem(const ReadProblem& problem);
// Why a file or folder could not be read, from the errno of the failure, as
// the description above says it.
WINPORT_API std::string ReadErrorText(int error);

// Called for every problem reported in the process while registered, on the
// reporting thread (a channel's player, a search, a conversion worker),
// possibly on several threads at once. A listener must return quickly, must
// not call into the reader that reports and must not add or remove
// listeners. Once RemoveReadProblemListener has returned, the listener is
// not called again.
using ReadProblemListener = std::function<void(const ReadProblem& problem)>;
// Returns the id that removes the listener again.
WINPORT_API int AddReadProblemListener(ReadProblemListener listener);
WINPORT_API void RemoveReadProblemListener(int id);
// Hands the problem to every registered listener.
WINPORT_API void NotifyReadProblem(const ReadProblem& problem);
