#pragma once

// The core's one log object (libquembly's CLogFile2). Lines start with the
// writer's class and method; level 1 marks outcomes and failures, level 2
// traces. Handles print as 32-bit hexadecimal (HandleText), time stamps as
// signed 64-bit decimal. Never log a password.

#include "LogFile2.h"

// The instance, created on first use for the core's own module; with create
// 0, null until it was created. It lives until the process ends. Any thread.
CLogFile2* GetCoreLog(int create);

// A handle as the log prints it: its low 32 bits.
unsigned HandleText(const void* handle);
