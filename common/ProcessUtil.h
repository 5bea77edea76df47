#pragma once

// Other processes: another instance of the own program, starting programs
// and the own program again, finding processes by executable name or path
// and ending them, how long a process has run, and the service a process
// runs. Processes are read from /proc; a process whose executable the caller
// may not read (another user's, unless the caller is root) is not seen by
// the routines that look at executables. Programs are started directly,
// never through a shell. Every routine answers failure by its result only.
// Narrow texts only.

#include "WinTypes.h"

#include <string>
#include <vector>

// True when another process of the calling user runs an executable with the
// own executable's file name (compared ignoring the case of ASCII letters),
// from any folder; also true when the process list cannot be read.
bool IsAnotherInstanceRunning();
// IsAnotherInstanceRunning twice, sleeping 1000 ms after each true answer;
// false as soon as one answer is false.
bool CheckAnotherInstance();

// Starts a program and does not wait for it. The command line is split into
// arguments by the Windows rules: blanks separate them; "..." quotes blanks;
// 2n backslashes before a quote give n backslashes and the quote quotes,
// 2n+1 give n backslashes and a literal quote; "" inside quotes gives a
// literal quote; other backslashes stay. The first argument is the program's
// name for itself. The program is `application` when it is not null (a
// relative path counts from the current folder); otherwise the first
// argument, which runs as it stands when it holds a '/' and is otherwise
// looked for in the own program's folder and then in the absolute folders of
// PATH, never in the current folder. The program gets the caller's
// environment, current folder and standard streams and no other open file.
// True when it was started. A null command line means `application` alone.
bool RunProgram(const char* application, const char* commandLine);
// Starts the program (a path) without arguments, with `folder` as its
// current folder and otherwise as RunProgram starts it; true when it
// started.
bool RunProgramInFolder(const char* program, const char* folder);
// Starts the own executable again with the arguments (none by default);
// TRUE when it started.
BOOL RestartSelf(const std::vector<std::string>& arguments = {});
// Where the environment names no session bus, names the one the D-Bus
// library looks for first (the runtime folder's "bus", or a path that does
// not exist), so that no library in this process launches a bus of its own:
// the D-Bus library would fork dbus-launch from the thread that first asks,
// and a fork in a threaded process can leave the child stuck on a lock
// another thread held, with that thread waiting on the child while holding
// the D-Bus library's lock. Call it first in main, while only one thread
// runs; a name already there is kept.
void PreventSessionBusLaunch();

// True and the id of the lowest-numbered process whose executable's file
// name equals `name` ignoring the case of ASCII letters; false otherwise.
bool FindProcessByName(const char* name, DWORD* processId);
// Non-zero with the process's executable path in `path` (MAX_PATH
// characters); 0 with the empty text when it cannot be read or does not fit.
int GetProcessExePath(DWORD processId, char* path);
// Ends every process whose executable has exactly this path (paths on Linux
// are case-sensitive: two paths that differ in case name two files); true
// when at least one was ended.
bool KillProcessByPath(const char* path);
// Linux has no debug privilege to enable (the right to signal a process is
// checked on every signal), so this answers false, as when the privilege is
// not available.
bool EnableDebugPrivilege();
// Sends the process SIGKILL; false when there is no such process or the
// caller may not signal it. Ids 0 and above INT_MAX name no process (as a
// Linux id they would mean a process group or every process) and give false.
bool KillProcess(DWORD processId);

// 1 with the time since the process started split into the out record's
// wDay (whole days), wHour, wMinute and wSecond; its other fields are left
// alone. 0 when the process's start cannot be read.
int GetProcessRunTime(DWORD processId, SYSTEMTIME* runTime);

// Services are the system service manager's (systemctl, found through PATH)
// service units, named without ".service". Both routines ask it for every
// loaded service unit in any state and walk the list in its order; each
// answers 0 when the manager cannot be asked.
// 1 and the name of the first service whose main process is `processId`
// (at most size - 1 characters and a terminating zero); 0 otherwise, also
// for id 0, which every stopped service has.
int GetServiceNameByPid(DWORD processId, char* name, int size);
// 1 when a service of that name (ignoring the case of ASCII letters, with or
// without ".service") was found and its main process id is not 0; the id is
// stored whenever the service was found. 0 otherwise.
int GetServicePidByName(const char* name, DWORD* processId);

// Linux is not a Windows system: always 0, as on a system outside the NT
// platform.
int IsWindowsVersion(int major, int minor);
int IsWindowsVersion52();

namespace CommonUtil {
using ::CheckAnotherInstance;
using ::EnableDebugPrivilege;
using ::FindProcessByName;
using ::GetProcessExePath;
using ::GetProcessRunTime;
using ::GetServiceNameByPid;
using ::GetServicePidByName;
using ::IsAnotherInstanceRunning;
using ::IsWindowsVersion;
using ::IsWindowsVersion52;
using ::KillProcess;
using ::KillProcessByPath;
using ::RestartSelf;
using ::RunProgram;
} // namespace CommonUtil
