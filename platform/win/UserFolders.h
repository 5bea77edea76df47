#pragma once

// Where the program writes. The program folder is read-only at run time;
// settings go to the user's config folder and everything else the program
// writes (logs, crash dumps, outputs, remembered state) to the user's data
// folder, under the same relative names it would have had in the program
// folder. Folder texts end with '/'.

#include "WinExport.h"

#include <string>

class WINPORT_API CUserFolders
{
public:
    static constexpr const char* kAppName = "ZorvanePlayer";

    // The user's settings base, $XDG_CONFIG_HOME or $HOME/.config, without a
    // trailing '/' (the Linux counterpart of the roaming application data).
    static std::string ConfigHome();
    // $XDG_CONFIG_HOME/ZorvanePlayer/, else $HOME/.config/ZorvanePlayer/.
    static std::string ConfigFolder();
    // $XDG_DATA_HOME/ZorvanePlayer/, else $HOME/.local/share/ZorvanePlayer/.
    static std::string DataFolder();

    // The folder joined with a relative name ("Log/", "Theme/authz.dat"),
    // with the folders above the result created (mode 0700). Empty when they
    // cannot be made.
    static std::string ConfigPath(const std::string& relative);
    static std::string DataPath(const std::string& relative);

    // A file the program only reads: the user's copy when there is one
    // (config folder, then data folder), else the program folder's.
    static std::string ReadablePath(const std::string& programFolder, const std::string& relative);

    // Creates a folder and its parents; true when it exists afterwards.
    static bool MakeFolders(const std::string& folder);
};
