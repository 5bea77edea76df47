#pragma once

// Text for one line of a log or of trace output. Texts from recordings,
// folder and file names may hold any byte; escaped, they can neither forge a
// line nor move the cursor of a terminal showing the log.

#include "WinExport.h"

#include <string>
#include <string_view>

// The text with the line breaks at its end dropped (the writer ends the
// line), each other control character (below 0x20, and 0x7F) written as
// "\xNN" and each backslash as "\\", so that an escape in a name cannot pass
// for one made here. Other bytes, UTF-8 and other encodings, stay as they
// are.
WINPORT_API std::string EscapeLogText(std::string_view text);
