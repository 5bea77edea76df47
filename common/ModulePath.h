#pragma once

// The folders a deliverable finds its files in: the folder of the module that
// holds this code (the program or the shared library this library is linked
// into), the application folder with its "AppPath.INI" redirection, and the
// module's ini file. Each deliverable links its own copy of this library, so
// each has its own caches and reads the "AppPath.INI" beside itself.
//
// Output buffers hold MAX_PATH characters of their form. A path that does not
// fit is refused (the empty text), never cut. Folder texts end with '/'.
// Returned pointers point into process-wide caches that live until exit.

#include "WinTypes.h"

// The module that holds this library's code; null when it cannot be told.
HMODULE GetCurrentModule();

// Folder of the module's file with its trailing '/'; null means the program.
void GetModuleFolder(HMODULE module, char* folder);
void GetModuleFolderW(HMODULE module, wchar_t* folder);

// The program's file name without its folder and extension.
const char* GetExeName();
const wchar_t* GetExeNameW();

// This library module's file name ("libx.so"), or with a non-zero flag its
// name up to the last dot ("libx"; the whole name when it has no dot, as
// programs on Linux have none). The narrow form always names its own module.
// The wide form names a non-null module that is not its own, uncached.
const char* GetModuleName(HMODULE module, int withoutExtension);
const wchar_t* GetModuleNameW(HMODULE module, int withoutExtension);

// The application folder: with [APPPATH] SRC_TYPE non-zero in "AppPath.INI"
// beside this module, this module's folder joined with APPEND (normalised),
// or the module's folder when APPEND is empty; otherwise the program's
// folder. Always ends with '/'.
const char* GetAppPath();
const wchar_t* GetAppPathW();

// The folder above the application folder ("/" for the root).
const char* GetAppParentPath();
const wchar_t* GetAppParentPathW();

// The module's folder (flag non-zero) or the application folder, then this
// library module's base name and ".ini".
void GetIniPath(HMODULE module, char* out, int moduleFolder);
void GetIniPathW(HMODULE module, wchar_t* out, int moduleFolder);
void GetAppIniPath(HMODULE module, char* out);
void GetAppIniPathW(HMODULE module, wchar_t* out);
// A null module means this library module.
void GetModuleIniPath(HMODULE module, char* out);
void GetModuleIniPathW(HMODULE module, wchar_t* out);

// The user's settings base folder ($XDG_CONFIG_HOME, else ~/.config), without
// a trailing '/'; not created. FALSE when it does not fit.
BOOL GetAppDataFolder(char* out);
BOOL GetAppDataFolderW(wchar_t* out);

namespace CommonUtil {
using ::GetAppDataFolder;
using ::GetAppDataFolderW;
using ::GetAppIniPath;
using ::GetAppIniPathW;
using ::GetAppParentPath;
using ::GetAppParentPathW;
using ::GetAppPath;
using ::GetAppPathW;
using ::GetCurrentModule;
using ::GetExeName;
using ::GetExeNameW;
using ::GetIniPath;
using ::GetIniPathW;
using ::GetModuleFolder;
using ::GetModuleFolderW;
using ::GetModuleIniPath;
using ::GetModuleIniPathW;
using ::GetModuleName;
using ::GetModuleNameW;
} // namespace CommonUtil
