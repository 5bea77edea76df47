#include "SystemHelpers.h"

#include "OutputRegister.h"
#include "ProcessUtil.h"
#include "RegularFile.h"

#include <QStorageInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTempPrefix = "ZorvanePlayer-";
constexpr size_t kTempRandomLength = 6; // of mkdtemp's name
// Held locked (flock) by the run for as long as its folder lives, so a
// later start can tell the folder of a run that ended without removing it
// (a crash) from that of a running instance.
constexpr const char* kLockName = ".lock";
// A folder without its lock is left this long: its run may be making it.
constexpr time_t kUnlockedGraceSeconds = 60;

// Workers (the preview loader) make temporary files too.
std::mutex g_runFolderLock;
std::string g_runFolder; // guarded by g_runFolderLock; empty until made
int g_runLock = -1;      // guarded by g_runFolderLock; the lock file while held

// A folder of this user's alone, fit to hold a private folder.
bool IsPrivateBase(const char* folder)
{
    struct stat st
    {
    };
    return folder != nullptr && folder[0] == '/' && stat(folder, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

// Where the runs' folders are made.
std::string TempBase()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    return IsPrivateBase(runtime)                   ? runtime
           : temp != nullptr && temp[0] == '/' ? temp
                                                   : "/tmp";
}

// Whether the folder of the base is one that an ended run left: a folder
// of this user (not a link) named as runs name theirs, whose lock no one
// holds, or that has had no lock for a while. `held` keeps the lock taken
// until the folder is gone.
bool IsStaleRunFolder(const std::filesystem::path& folder, int& held)
{
    const std::string name = folder.filename().string();
    if (!name.starts_with(kTempPrefix) || name.size() != strlen(kTempPrefix) + kTempRandomLength) return false;
    struct stat st
    {
    };
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    held = open((folder / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) return errno == ENOENT && time(nullptr) - st.st_mtime > kUnlockedGraceSeconds;
    return flock(held, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

std::string RunTempFolder()
{
    const std::lock_guard lock(g_runFolderLock);
    if (!g_runFolder.empty()) return g_runFolder;
    std::string folder = TempBase() + "/" + kTempPrefix + std::string(kTempRandomLength, 'X');
    // mkdtemp makes the folder 0700 under a name no one else holds.
    if (mkdtemp(folder.data()) == nullptr) return g_runFolder;
    const std::string lockPath = folder + "/" + kLockName;
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        g_runLock = fd;
    } else if (fd >= 0) {
        close(fd);
    }
    g_runFolder = folder + "/";
    return g_runFolder;
}

std::string MakeTempFileName(const std::string& prefix, const std::string& suffix)
{
    const std::string folder = RunTempFolder();
    if (folder.empty()) return {};
    const std::string tail = ".tmp" + suffix;
    std::string name = folder + prefix + "XXXXXX" + tail;
    const CFileDescriptor made(mkstemps(name.data(), static_cast<int>(tail.size())));
    return made.IsOpen() ? name : std::string();
}

std::string ReserveTempFile(const std::string& prefix, const std::string& suffix)
{
    const std::string name = MakeTempFileName(prefix, suffix);
    const CFileDescriptor made = OpenRegularFile(name.c_str(), O_RDONLY, nullptr, false);
    if (!made.IsOpen()) return {};
    COutputRegister::Note(name, IdentityOf(made.Get()));
    return name;
}

void RemoveRunTempFolder()
{
    const std::lock_guard lock(g_runFolderLock);
    if (g_runFolder.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(g_runFolder, error);
    g_runFolder.clear();
    if (g_runLock >= 0) close(g_runLock);
    g_runLock = -1;
}

void RemoveStaleTempFolders()
{
    const std::lock_guard lock(g_runFolderLock);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TempBase(), error)) {
        if (entry.path().string() + "/" == g_runFolder) continue;
        int held = -1;
        if (IsStaleRunFolder(entry.path(), held)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
        if (held >= 0) close(held);
    }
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
