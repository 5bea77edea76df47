#pragma once

// The hand-off of a legacy recorder family's folder to the legacy player, a
// separate program of its own in the program folder's "oldplay/": the
// folder is written as [DIROPEN] DIR into "TEMP_DIR.INI" beside the player,
// and the player is started there with no arguments (never through a
// shell).
//
// Thread: the user-interface thread.

#include <string>

// The legacy player's folder: the program folder + "oldplay/".
std::string LegacyPlayerFolder(const std::string& programFolder);
// True when the player started with the folder handed to it; false when it
// is missing, cannot run, or the folder file cannot be written beside it.
bool StartLegacyPlayer(const std::string& programFolder, const std::string& folder);
