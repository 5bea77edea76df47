#pragma once

// Where the browser host is installed. Its installer writes the host's
// folder as the value "InstallLocation" of its uninstall key in the machine
// registry: an ini file whose sections are the key paths under
// HKEY_LOCAL_MACHINE, /etc/ZorvanePlayer/registry.ini (the environment
// variable ZORVANE_MACHINE_REGISTRY names another file, for tests). The host
// file "libvantrel.so" lies in that folder.
//
// The registry names code that the bridge loads, so the file and the host
// (with its folder) are taken only when they belong to root or to the user
// and nobody else may change them, and the folder must be absolute.

#include <optional>
#include <string>

inline constexpr char kBrowserHostKey[] =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vantrel_is1";
inline constexpr char kBrowserHostValue[] = "InstallLocation";
inline constexpr char kBrowserHostFile[] = "libvantrel.so";
inline constexpr char kMachineRegistryFile[] = "/etc/ZorvanePlayer/registry.ini";
inline constexpr char kMachineRegistryVariable[] = "ZORVANE_MACHINE_REGISTRY";

// The host file's path, or nothing when the entry is missing, empty, not an
// absolute folder, too long (the folder and the file name must fit 259
// characters, as in the registry's 260-character buffer; never cut), or
// when the registry file, the folder or the host file may be changed by
// another user. The host file itself need not exist.
std::optional<std::string> FindBrowserHost();
