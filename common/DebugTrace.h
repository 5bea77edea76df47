#pragma once

// Trace lines. DebugTrace goes to the debugger channel (OutputDebugString,
// which the platform layer routes to its sink); DebugTraceTime and
// ConsoleHexDump go to standard output with a local-time stamp
// "[YYYY-MM-DD hh:mm:ss.mmm] ". Wide texts are written as UTF-8. Control
// characters of the texts are escaped where they leave the program (standard
// output here, standard error in the debugger channel's default sink).

#include "WinTypes.h"

// At most 510 characters of the formatted text, then a line feed.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugTraceW(const wchar_t* format, ...);
// Stamp, at most 511 characters of the formatted text, "\r\n".
void DebugTraceTime(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugTraceTimeW(const wchar_t* format, ...);
// Stamp and the hex text of the bytes as one debugger line of 2080 characters at most.
void DebugHexDump(const BYTE* data, int length);
// Stamp, the hex text of the bytes (2048 characters at most) and "\r\n" to standard output.
void ConsoleHexDump(const BYTE* data, int length);

namespace CommonUtil {
using ::ConsoleHexDump;
using ::DebugHexDump;
using ::DebugTrace;
using ::DebugTraceTime;
using ::DebugTraceTimeW;
using ::DebugTraceW;
} // namespace CommonUtil
