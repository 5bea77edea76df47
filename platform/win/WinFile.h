#pragma once

// Deleting and copying single files with the Windows refusals kept: a file
// without write permission for its owner counts as read-only and is not
// deleted, and a folder is neither deleted nor copied. A symbolic link is
// deleted itself, never its target.

#include "WinExport.h"
#include "WinTypes.h"

WINPORT_API BOOL DeleteFileA(LPCSTR path);
WINPORT_API BOOL DeleteFileW(LPCWSTR path);

// Copies a regular file's bytes and keeps its last-write time. An existing
// destination is replaced unless failIfExists is set: the copy is written
// beside it and renamed over it, so a failed copy leaves it as it was and a
// link there is replaced, never written through. A copy onto the source
// itself is refused, and so is a source that is not a regular file.
WINPORT_API BOOL CopyFileA(LPCSTR existing, LPCSTR destination, BOOL failIfExists);
WINPORT_API BOOL CopyFileW(LPCWSTR existing, LPCWSTR destination, BOOL failIfExists);
