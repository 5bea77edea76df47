#pragma once

// The map-window library (MAP_*), as far as the program's start and end use
// it: the library is initialised once at start-up, given the language of
// the program's texts, and released at shut-down. This stand-in answers and
// shows no map yet.

#include "WinTypes.h"

#define TARROW_API __attribute__((visibility("default")))

extern "C" {

// 0 when the library is ready. Once per process, on the user-interface thread.
TARROW_API int __stdcall MAP_Initialize();
// 0; after the last map is freed.
TARROW_API int __stdcall MAP_UnInitialize();
// The language file name of the program's texts ("english", "chinese"); a
// null name is ignored. 0.
TARROW_API int __stdcall MAP_InitLangagueW(const wchar_t* language);
}
