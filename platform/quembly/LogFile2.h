#pragma once

// A module's log file. Lines go to "<name>.log" in the user's data folder
// under "Log/" (the program folder is read-only), each as
// "yyyy-mm-dd hh:mm:ss.mmm L<level> <text>". Levels are the caller's: the
// playback core uses 1 for outcomes and failures, 2 for traces; every level
// is written. A file that would grow beyond its limit is renamed
// "<name>.old.log" (replacing the previous one) and a new file is begun, so a
// module's log never takes more than twice the limit. The file is opened at
// the first line, and again at the first line after Close. The text of a
// line has its control characters escaped (EscapeLogText), so a name from a
// recording or a folder cannot forge a line. The file is never opened
// through a link, nor when another user's file is in its place; without a
// user data folder nothing is written.
//
// Every member may be called from any thread: the object's lock serialises
// them, so lines never interleave.

#include "QuemblyExport.h"
#include "WinTypes.h"

#include <mutex>
#include <string>

class QUEMBLY_API CLogFile2
{
public:
    static constexpr long kDefaultMaxFileBytes = 4L << 20;
    static constexpr size_t kMaxLineChars = 4096; // longer texts are cut

    // The log of `module` (null: the program), named after its file name
    // without extension until SetLogName.
    explicit CLogFile2(HMODULE module);
    // A log kept in `folder` (a folder text ending with '/') with its own
    // size limit.
    CLogFile2(const char* folder, long maxFileBytes);
    ~CLogFile2();
    CLogFile2(const CLogFile2&) = delete;
    CLogFile2& operator=(const CLogFile2&) = delete;

    // The file name's stem; only the name part of the text counts, so a name
    // can never lead out of the log folder. Takes effect at the next open.
    void SetLogName(const char* name);
    // Appends one line (at most kMaxLineChars of the formatted text before
    // escaping); a line that cannot be written is dropped.
    void WriteStrInfoEx(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Closes the file: 0, or 1 when none was open.
    int Close();

private:
    bool OpenLocked();
    void CloseLocked();
    std::string FilePathLocked(const char* suffix) const;

    const std::string m_folder;  // set once
    const long m_maxFileBytes;   // set once

    std::mutex m_lock;  // guards everything below
    std::string m_name;
    int m_fd = -1;
    long m_fileBytes = 0;
};
