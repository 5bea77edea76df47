/*
 * Collects, one "prefix+name=value" line each, what the path helpers answer for the application,
 * the executable and the calling module, with wide answers turned into UTF-8 so that reports made
 * under different prefixes line up name by name.
 */
#pragma once

// What one module's copy of the path helpers answers, as "name=value" lines
// with the given prefix.

#include "ModulePath.h"
#include "UnicodeText.h"

#include <string>

inline std::string PathProbeReport(const std::string& prefix)
{
    char buffer[MAX_PATH];
    wchar_t wide[MAX_PATH];
    std::string report;
    auto add = [&](const char* name, const std::string& value) { report += prefix + name + "=" + value + "\n"; };
    add("AppPath", GetAppPath());
    add("AppPathW", WideToUtf8(GetAppPathW()));
    add("AppParent", GetAppParentPath());
    add("ExeName", GetExeName());
    add("ModuleName", GetModuleName(nullptr, 0));
    add("ModuleBase", GetModuleName(nullptr, 1));
    add("ModuleBaseW", WideToUtf8(GetModuleNameW(nullptr, 1)));
    // Only the folder query names the current module; the other module queries pass nullptr, and
    // every buffer holds MAX_PATH characters.
    GetModuleFolder(GetCurrentModule(), buffer);
    add("ModuleFolder", buffer);
    GetModuleIniPath(nullptr, buffer);
    add("ModuleIni", buffer);
    GetModuleIniPathW(nullptr, wide);
    add("ModuleIniW", WideToUtf8(wide));
    GetAppIniPath(nullptr, buffer);
    add("AppIni", buffer);
    return report;
}
