#pragma once

// Deleting and copying single files with the Windows refusals kept: a file
// without write permission for its owner counts as read-only and is not
// deleted, and a folder is neither deleted nor copied. A symbolic link is
// deleted itself, never its target.

#include "WinExport.h"
#include "WinTypes.h"

#include <cstdint>
#include <functional>

WINPORT_API BOOL DeleteFileA(LPCSTR path);
WINPORT_API BOOL DeleteFileW(LPCWSTR path);

// Copies a regular file's bytes and keeps its last-write time. An existing
// destination is replaced unless failIfExists is set: the copy is written
// beside it and renamed over it, so a failed copy leaves it as it was and a
// link there is replaced, never written through. A copy onto the source
// itself is refused, and so is a source that is not a regular file. While
// it is written the copy is an output in progress (COutputRegister).
WINPORT_API BOOL CopyFileA(LPCSTR existing, LPCSTR destination, BOOL failIfExists);
WINPORT_API BOOL CopyFileW(LPCWSTR existing, LPCWSTR destination, BOOL failIfExists);

// Watches the copies (CopyFileA, CopyFileW) made on the thread that makes
// it, for as long as it lives: for a caller whose copy goes through a layer
// that takes no callback (the playback core and its plug-ins copy with
// CopyFileA on their caller's thread). After each piece of a copy,
// `progress` hears the bytes copied and the source's size; answering false
// cancels the copy, which then fails with errno ECANCELED and leaves the
// destination as it was. Watches on one thread nest; the newest watches.
class WINPORT_API CCopyProgress
{
public:
    using Progress = std::function<bool(uint64_t copied, uint64_t total)>;

    explicit CCopyProgress(Progress progress);
    ~CCopyProgress();
    CCopyProgress(const CCopyProgress&) = delete;
    CCopyProgress& operator=(const CCopyProgress&) = delete;

    // What the watch of the calling thread answers (true without a watch).
    static bool Report(uint64_t copied, uint64_t total);

private:
    Progress m_progress;
    CCopyProgress* m_outer; // the watch this one stands in front of
};
