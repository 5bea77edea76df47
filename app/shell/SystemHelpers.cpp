#include "SystemHelpers.h"

#include "ProcessUtil.h"

#include <QStorageInfo>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTempTemplate = "ZorvanePlayer-XXXXXX";

// Workers (the preview loader) make temporary files too.
std::mutex g_runFolderLock;
std::string g_runFolder; // guarded by g_runFolderLock; empty until made

// A folder of this user's alone, fit to hold a private folder.
bool IsPrivateBase(const char* folder)
{
    struct stat st
    {
    };
    return folder != nullptr && folder[0] == '/' && stat(folder, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

std::string RunTempFolder()
{
    const std::lock_guard lock(g_runFolderLock);
    if (!g_runFolder.empty()) return g_runFolder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    std::string base = IsPrivateBase(runtime)                   ? runtime
                       : temp != nullptr && temp[0] == '/' ? temp
                                                               : "/tmp";
    std::string folder = base + "/" + kTempTemplate;
    // mkdtemp makes the folder 0700 under a name no one else holds.
    if (mkdtemp(folder.data()) != nullptr) g_runFolder = folder + "/";
    return g_runFolder;
}

} // namespace

std::string MakeTempFileName(const std::string& prefix, const std::string& suffix)
{
    const std::string folder = RunTempFolder();
    if (folder.empty()) return {};
    const std::string tail = ".tmp" + suffix;
    std::string name = folder + prefix + "XXXXXX" + tail;
    const int fd = mkstemps(name.data(), static_cast<int>(tail.size()));
    if (fd < 0) return {};
    close(fd);
    return name;
}

void RemoveRunTempFolder()
{
    const std::lock_guard lock(g_runFolderLock);
    if (g_runFolder.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(g_runFolder, error);
    g_runFolder.clear();
}

std::vector<std::string> GetLocalDrives()
{
    std::vector<std::string> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || !volume.device().startsWith("/dev/")) continue;
        if (volume.fileSystemType() == "squashfs") continue;
        drives.push_back(volume.rootPath().toStdString());
    }
    return drives;
}

void RunProgramW(const QString& commandLine)
{
    if (commandLine.isEmpty()) return;
    RunProgram(nullptr, commandLine.toStdString().c_str());
}
