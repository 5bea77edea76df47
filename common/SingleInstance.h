#pragma once

// One running instance per program and user: a named lock that only one
// holder at a time can have. The name stands for a lock file of the calling
// user (mode 0600, in a folder only that user may enter: the user's runtime
// folder $XDG_RUNTIME_DIR/ZorvanePlayer/, else the data folder's "lock/"), so
// another user can neither take nor block it. Any process of the user, this
// one included, is refused the name while a handle to it is open. The lock
// ends with CloseSingleInstanceMutex or with the process, however it ends;
// programs started by the holder do not inherit it.

#include "WinTypes.h"

#include <string>

// A handle to the newly taken lock; null when the name is held already, is
// null or empty, does not fit a file name or MAX_PATH bytes as a lock path,
// or the lock file cannot be made or is not the user's own regular file.
// The caller keeps the handle for as long as it runs and closes it with
// CloseSingleInstanceMutex.
HANDLE CreateSingleInstanceMutex(const char* name);

// Releases the lock and the handle; a null handle is ignored.
void CloseSingleInstanceMutex(HANDLE mutex);

// The folder of the locks (ending with '/'), made when missing: only the
// calling user may enter it, so it also serves the user's other per-login
// rendezvous (the hand-over socket of the program). Empty when no such
// folder can be had.
std::string SingleInstanceFolder();

namespace CommonUtil {
using ::CloseSingleInstanceMutex;
using ::CreateSingleInstanceMutex;
} // namespace CommonUtil
