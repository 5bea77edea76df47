#pragma once

// Temporary files, the drives of the filter panel and starting a program.
//
// Temporary files live in a folder of this run only (mode 0700, made on
// first use in $XDG_RUNTIME_DIR, else $TMPDIR or /tmp), removed with its
// content by RemoveRunTempFolder at the end of the run; the run holds a
// lock in it meanwhile, by which a later start tells a folder left by a
// crash (RemoveStaleTempFolders).

#include <QString>

#include <string>
#include <vector>

// This run's temporary folder, ending with '/', made on first use; empty
// when none can be made.
std::string RunTempFolder();
// A new empty file of this run's temporary folder, made exclusively and
// kept: prefix + six random characters + ".tmp" + suffix. Empty when none
// can be made.
std::string MakeTempFileName(const std::string& prefix, const std::string& suffix);
// The same, noted as a name reserved for an output (COutputRegister), for a
// writer that is given the name to write the file itself.
std::string ReserveTempFile(const std::string& prefix, const std::string& suffix);
// Removes this run's temporary folder and everything in it.
void RemoveRunTempFolder();
// Removes the temporary folders that runs of this user left behind when
// they ended without removing them (a crash); those of running instances
// stay. Call at start-up.
void RemoveStaleTempFolders();

// The mount points of the mounted disk file systems (devices under /dev,
// read-only image file systems left out), in the system's order.
std::vector<std::string> GetLocalDrives();

// Starts the program of the command line (split as RunProgram does, never
// through a shell) and does not wait; nothing for an empty command line.
void RunProgramW(const QString& commandLine);
