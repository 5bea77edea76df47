#pragma once

// Recordings in folders deeper than the plug-in contract's records hold
// (its paths of 260 bytes: the groups, days and listed files a search
// hands back, the files a group opens): such a folder is opened once, and
// the core and the plug-ins are given "/proc/self/fd/<n>/" in its place, a
// short name of the same folder within this process, so that its
// recordings are searched, played and taken out like any others. A folder
// keeps its short name, and its descriptor, to the end of the run (at most
// kMaxFolders of them). What the user sees, and what leaves the process (a
// restart's arguments, the legacy player's folder), is the folder's own
// path (Real). The log tells each folder's short name once.
//
// Thread: any; one lock guards the names.

#include <cstddef>
#include <string>

class CFolderAlias
{
public:
    // Folders whose path is longer than this leave too little room in the
    // records for day folders and file names: they are reached by their
    // short names.
    static constexpr size_t kLongFolder = 128;
    static constexpr size_t kMaxFolders = 64;

    // The path (a folder ending with '/', or a file) as the core is to get
    // it: with its folder's short name when the folder is long; unchanged
    // when the folder is short, cannot be opened, or no name is left.
    static std::string Short(const std::string& path);
    // The path as the user knows it: a short name's folder in its place.
    static std::string Real(const std::string& path);
    // Whether the path names something, and whether a folder, at any length
    // (the utility library's checks refuse what does not fit 260 bytes).
    static bool Exists(const std::string& path, bool& folder);
};
