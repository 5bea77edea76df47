#pragma once

// The outputs this process is writing. Every file the program makes for an
// output (a name reserved for it, a temporary file that will be renamed over
// it, a file written in place) is noted here with its identity from the
// moment it is made until its writer ends it: kept whole (Forget) or
// removed. CreateOutputFile, FinishOutputFile, RemoveOutputFile and
// CReplacementFile note and forget for their callers; a writer that keeps a
// file by other means forgets it itself.
//
// Two things rest on it: an output takes an existing empty file only when
// it is one noted here (a name the program reserved itself, never a file of
// the user's), and a process that must end at once removes what is noted
// before it goes, so that nothing half written stays behind.
//
// Thread: any; one lock guards the notes, and no file is touched under it
// except by RemoveAll.

#include "RegularFile.h"
#include "WinExport.h"

#include <string>

class WINPORT_API COutputRegister
{
public:
    // `file` at `path` is an output in progress (again: the path is updated).
    static void Note(const std::string& path, FileIdentity file);
    // The file is no output in progress any more; nothing when it was not.
    static void Forget(FileIdentity file);
    // Whether `file` is noted, at `path`.
    static bool Holds(const std::string& path, FileIdentity file);
    // For the end of the process: removes every noted file that is still
    // the file at its path (never another file put there since), and
    // forgets them all. The number removed; -1 when the notes could not be
    // had within a second (a thread stopped while it held them).
    static int RemoveAll();
};
