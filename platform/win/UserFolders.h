#pragma once

// Where the program writes. The program folder is read-only at run time;
// settings go to the user's config folder and everything else the program
// writes (logs, crash dumps, outputs, remembered state) to the user's data
// folder, under the same relative names it would have had in the program
// folder. Folder texts end with '/'.
//
// The bases come from $XDG_CONFIG_HOME and $XDG_DATA_HOME (when they hold an
// absolute path), else from $HOME, else from the user's passwd entry. When
// none gives a home the folders are empty: the program says so and writes
// nothing, never falling back to a shared folder such as /tmp.
//
// Folders are made with mode 0700. A folder is only written in when no other
// user can change it: every folder on its path belongs to the user or to
// root, none can be changed by other users (a shared folder with the sticky
// bit, such as /tmp, may lie on the way, but what the program keeps in it
// must be the user's), a link on the way is one the user or root placed,
// and the program's own folders (from "ZorvanePlayer/" down, or the folder
// itself for MakeFolders) belong to the user and are writable by no one
// else. A hostile folder or link on the way is refused, never used.

#include "WinExport.h"

#include <string>

class WINPORT_API CUserFolders
{
public:
    static constexpr const char* kAppName = "ZorvanePlayer";

    // The user's settings base, $XDG_CONFIG_HOME or <home>/.config, without
    // a trailing '/' (the Linux counterpart of the roaming application
    // data). Empty when the user has no home.
    static std::string ConfigHome();
    // The data base, $XDG_DATA_HOME or <home>/.local/share; empty likewise.
    static std::string DataHome();
    // <config base>/ZorvanePlayer/ and <data base>/ZorvanePlayer/; empty when
    // the user has no home. Nothing is made or checked.
    static std::string ConfigFolder();
    static std::string DataFolder();

    // The folder joined with a relative name ("Log/", "Theme/authz.dat"),
    // with the folders above the result made and checked as above. Empty when
    // they cannot be made or are not safe to write in; *problem (when given)
    // then says why, for a message.
    static std::string ConfigPath(const std::string& relative, std::string* problem = nullptr);
    static std::string DataPath(const std::string& relative, std::string* problem = nullptr);

    // A file the program only reads: the user's copy when there is one in a
    // folder no other user can change (config folder, then data folder),
    // else the program folder's.
    static std::string ReadablePath(const std::string& programFolder, const std::string& relative);

    // Makes an absolute folder and its missing parents and checks that it is
    // safe to write in (the folder itself must be the user's); false with
    // *problem when not.
    static bool MakeFolders(const std::string& folder, std::string* problem = nullptr);
};
