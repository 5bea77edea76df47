#pragma once

// The debugger channel of the program. Lines go to the installed sink; by
// default they are discarded unless ZORVANE_TRACE is set to a value other
// than 0, in which case they go to standard error, one line per text with
// its control characters escaped (EscapeLogText).

#include "WinExport.h"

#include <functional>
#include <string_view>

WINPORT_API void OutputDebugStringA(const char* text);
WINPORT_API void OutputDebugStringW(const wchar_t* text);

// Receives each text as UTF-8, exactly as passed (line feeds included).
// Called on the thread that writes; calls are serialised. An empty function
// restores the default.
using DebugOutputSink = std::function<void(std::string_view text)>;
WINPORT_API void SetDebugOutputSink(DebugOutputSink sink);
