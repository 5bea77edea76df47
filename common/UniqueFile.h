#pragma once

// Output files named from recording data (a plate, a recording's file
// name): the name made safe to stand as one name in a folder, and a free
// name reserved by creating the file exclusively, so that no output ever
// replaces another file.

#include "RegularFile.h"

#include <string>

// Control characters, the separators '/' and '\', and : * ? " < > | (which
// other systems refuse) become '_', as does a leading dot, so that the name
// stays in its folder, is not hidden and is usable elsewhere.
std::string CleanFileName(std::string name);

// Creates base + extension, else base + "_1" ... "_<maxSuffix>" + extension,
// the first that is free (CreateOutputFile: a name this process reserved
// for the output counts as free), opened read-write. On success
// `path` names the file. On failure the descriptor is closed with open's
// errno and `path` holds the candidate that could not be created, or is
// empty when every name was taken or a name is longer than a path may be
// (PATH_MAX with its end).
CFileDescriptor CreateUniqueFile(const std::string& base, const std::string& extension, int maxSuffix,
                                 std::string& path);
