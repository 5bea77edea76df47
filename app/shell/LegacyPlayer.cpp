/*
 * Hands a recording folder to a separate legacy player: checks that the player in the program
 * folder's "oldplay/" is executable, writes the folder into an ini file beside it, then runs the
 * player in that folder. Each failure is logged and returns false.
 */
#include "LegacyPlayer.h"

#include "LogMgr.h"
#include "PrivateProfile.h"
#include "ProcessUtil.h"

#include <unistd.h>

namespace {

constexpr const char* kPlayerName = "Dalvesk";
constexpr const char* kFolderFile = "TEMP_DIR.INI";

} // namespace

std::string LegacyPlayerFolder(const std::string& programFolder)
{
    // Appended as is, so programFolder must end in a separator: "/opt/app/" gives
    // "/opt/app/oldplay/".
    return programFolder + "oldplay/";
}

bool StartLegacyPlayer(const std::string& programFolder, const std::string& folder)
{
    const std::string legacyFolder = LegacyPlayerFolder(programFolder);
    const std::string player = legacyFolder + kPlayerName;
    if (access(player.c_str(), X_OK) != 0) {
        CLogMgr::GetInstance()->Write(2, "The legacy player %s is not there", player.c_str());
        return false;
    }
    // Written before the start, so the folder is in place when the player runs.
    if (!WritePrivateProfileStringA("DIROPEN", "DIR", folder.c_str(), (legacyFolder + kFolderFile).c_str())) {
        CLogMgr::GetInstance()->Write(2, "The folder could not be handed to the legacy player");
        return false;
    }
    if (!RunProgramInFolder(player.c_str(), legacyFolder.c_str())) {
        CLogMgr::GetInstance()->Write(2, "The legacy player could not be started");
        return false;
    }
    return true;
}
