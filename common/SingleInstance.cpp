#include "SingleInstance.h"

#include "HttpText.h"
#include "UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct InstanceLock
{
    int fd;
};

} // namespace

// The user's runtime folder lives only while the user is logged in, which
// suits a lock; without one, the data folder serves. Either way only the
// user may add, replace or remove entries in it, so no other user can plant
// or hold a lock file there.
std::string SingleInstanceFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        const std::string folder = std::string(runtime) + "/" + CUserFolders::kAppName + "/";
        if (CUserFolders::MakeFolders(folder)) return folder;
    }
    return CUserFolders::DataPath("lock/");
}

HANDLE CreateSingleInstanceMutex(const char* name)
{
    if (name == nullptr || name[0] == 0) return nullptr;
    // Encoded so that any name is one file name of its own ('/' and ".."
    // cannot reach elsewhere, and distinct names stay distinct).
    const std::string fileName = UrlEncode(name) + ".lock";
    const std::string folder = SingleInstanceFolder();
    if (folder.empty() || fileName.size() > NAME_MAX || folder.size() + fileName.size() >= MAX_PATH)
        return nullptr;
    const std::string path = folder + fileName;

    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return nullptr;
    struct stat st
    {
    };
    const bool ownFile = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                         ((st.st_mode & 0777) == 0600 || fchmod(fd, 0600) == 0);
    // The file stays when the lock ends: removing it could let two
    // processes lock two different files of the same name.
    if (!ownFile || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    return new InstanceLock{fd};
}

void CloseSingleInstanceMutex(HANDLE mutex)
{
    auto* lock = static_cast<InstanceLock*>(mutex);
    if (lock == nullptr) return;
    close(lock->fd);
    delete lock;
}
