#pragma once

// Crash reports. Once installed, a fatal signal (a bad memory access, an
// illegal instruction, an arithmetic fault, an abort, such as an uncaught
// exception's) writes a text report into the user's data folder under
// "Mdump/", named after the base name and the local time:
//   Quendral_2024_03_05 08-01-02.dmp
// holding the signal, the faulting address and the stack of the crashing
// thread (function names where the program's symbols give them). The
// process then ends by the same signal, as it would have without the
// handler. A report never replaces an earlier one: a second crash in the
// same second adds the process id to the name. Nothing is shown and nothing
// is logged; a report that cannot be written is skipped.
//
// On the installing thread the handler runs on a stack of its own, so a
// stack overflow there is reported too. It calls only what a signal
// handler may call.

// Installs the handler; everything it needs is prepared here. An empty or
// null base name installs nothing. Call once, early, on the main thread.
void InstallCrashHandler(const char* baseName);
