#pragma once

// Recordings in folders deeper than the plug-in contract's records hold
// (its paths of 260 bytes: the groups, days and listed files a search
// hands back, the files a group opens): such a folder is opened, and the
// core and the plug-ins are given a short name of that very folder in its
// place, so that its recordings are searched, played and taken out like
// any others. The short name is a link in this run's temporary folder to
// the open descriptor (/proc/self/fd/<n>): it leads to the folder that was
// opened, whatever is put at its path later, and stays valid while a Hold
// of it is kept (the search reading the folder, the session showing it, a
// tool dialog taking recordings out of it). With the last Hold the
// descriptor is closed and the link removed, so that the folder's disk can
// be unmounted; a short name is never given twice, so a path through a
// name let go names nothing rather than another folder. What the user
// sees, and what leaves the process (a restart's arguments, the legacy
// player's folder), is the folder's own path (Real). The log tells each
// folder's short name.
//
// Thread: any; one lock guards the names. A Hold may go on any thread.

#include <cstddef>
#include <memory>
#include <string>

class CFolderAlias
{
public:
    // Folders whose path is longer than this leave too little room in the
    // records for day folders and file names: they are reached by their
    // short names.
    static constexpr size_t kLongFolder = 128;

    // Keeps a short name, and its folder, open while it is kept.
    using Hold = std::shared_ptr<const void>;

    // The path (a folder ending with '/', or a file) as the core is to get
    // it, and in `hold` what keeps it valid: a long folder's path with its
    // short name (the name given before to the same folder at the same
    // path while that is still held, else a new one); a path through a
    // short name as it is, with that name's hold. Any other path, or one
    // whose folder cannot be opened or named, is given unchanged with an
    // empty hold.
    static std::string Short(const std::string& path, Hold& hold);
    // The hold of the short name the path goes through; empty for any
    // other path and for a name let go.
    static Hold HoldOf(const std::string& path);
    // The path as the user knows it: a short name's folder in its place.
    static std::string Real(const std::string& path);
    // Whether the path names something, and whether a folder, at any length
    // (the utility library's checks refuse what does not fit 260 bytes).
    static bool Exists(const std::string& path, bool& folder);
};
