#pragma once

// Modules (the program and its shared libraries) and full path names.
// An HMODULE is a dlopen handle; null stands for the program itself.

#include "WinExport.h"
#include "WinTypes.h"

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// Only the FROM_ADDRESS lookup exists: the module that holds `address`. The
// handle does not keep the module loaded. FALSE when no module holds it.
WINPORT_API BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module);

// The module's full file name (the program's for a null handle). A name that
// does not fit `size` characters is refused: the buffer gets the empty text
// and the result is 0, never a cut path.
WINPORT_API DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
WINPORT_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size);

// The absolute form of a path, worked out from its text alone: a relative
// path is joined to the working folder ('\' is an ordinary character), "." and ".."
// steps are resolved and symbolic links are left alone. A trailing separator
// stays. `filePart` (may be null) receives the start of the last name, or null
// when the path ends with a separator. The result is the length written, or
// the size needed including the zero when `size` is too small (the buffer
// then holds the empty text).
WINPORT_API DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR out, LPSTR* filePart);
WINPORT_API DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR out, LPWSTR* filePart);

// Windows keeps no short names on Linux: the path is copied unchanged.
WINPORT_API DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR out, DWORD size);
