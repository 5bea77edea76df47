#include "RegularFile.h"

#include "OutputRegister.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kTemporaryNameTries = 100;

// A regular file of this process's user, under no other name.
bool IsOwnRegularFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a link the user placed leads: the link and its folder are the
// user's and no one else may write the folder, and it ends at a regular
// file of the user's. Empty (errno EPERM) for any other link, so that no
// link another user could place leads the program's writes to a file of
// the user's choosing, and none leads them to a file that is not the user's.
std::string LinkTarget(const std::string& link, const struct stat& linkInfo)
{
    struct stat folder, target;
    char real[PATH_MAX];
    const bool placedByUser = linkInfo.st_uid == geteuid() && stat(FolderOf(link).c_str(), &folder) == 0 &&
                              folder.st_uid == geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (placedByUser && realpath(link.c_str(), real) != nullptr && stat(real, &target) == 0 &&
        S_ISREG(target.st_mode) && target.st_uid == geteuid())
        return real;
    errno = EPERM;
    return {};
}

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[pick(random)];
    return suffix;
}

} // namespace

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0) close(m_fd);
}

CFileDescriptor::CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int CFileDescriptor::Release()
{
    return std::exchange(m_fd, -1);
}

bool CFileDescriptor::Close()
{
    const int fd = std::exchange(m_fd, -1);
    return fd < 0 || close(fd) == 0;
}

CFileDescriptor OpenRegularFile(const char* path, int flags, off_t* size, bool followLinks)
{
    if (path == nullptr || (flags & O_CREAT) != 0) {
        errno = EINVAL;
        return {};
    }
    const int extra = O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    CFileDescriptor file(open(path, flags | extra));
    if (!file.IsOpen()) return {};
    struct stat info;
    if (fstat(file.Get(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    if (size != nullptr) *size = info.st_size;
    return file;
}

size_t ReadFileAt(int fd, int64_t offset, uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, buffer + done, size - done, offset + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool ReadFileExactly(int fd, int64_t offset, void* buffer, size_t size)
{
    return ReadFileAt(fd, offset, static_cast<uint8_t*>(buffer), size) == size;
}

std::FILE* OpenRegularFileStream(const char* path, off_t* size)
{
    CFileDescriptor file = OpenRegularFile(path, O_RDONLY, size);
    if (!file.IsOpen()) return nullptr;
    std::FILE* stream = fdopen(file.Get(), "rb");
    if (stream != nullptr) file.Release();
    return stream;
}

CFileDescriptor CreateOutputFile(const char* path, int flags, mode_t mode)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return {};
    }
    // O_EXCL refuses whatever is there, a link included.
    CFileDescriptor created(open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (created.IsOpen()) {
        COutputRegister::Note(path, IdentityOf(created.Get()));
        return created;
    }
    if (errno != EEXIST) return {};
    // Only a name this process reserved is taken, never an empty file of
    // the user's, which a failed write would then remove.
    CFileDescriptor existing(open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (existing.IsOpen() && fstat(existing.Get(), &info) == 0 && IsOwnRegularFile(info) && info.st_size == 0 &&
        COutputRegister::Holds(path, {info.st_dev, info.st_ino})) {
        return existing;
    }
    errno = EEXIST;
    return {};
}

CFileDescriptor OpenAppendFile(const char* path, mode_t mode)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return {};
    }
    CFileDescriptor file(open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!file.IsOpen()) return {};
    struct stat info;
    if (fstat(file.Get(), &info) != 0) return {};
    if (!IsOwnRegularFile(info)) {
        errno = EEXIST;
        return {};
    }
    return file;
}

FileIdentity IdentityOf(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

bool RemoveOutputFile(const char* path, FileIdentity file)
{
    COutputRegister::Forget(file);
    struct stat info;
    if (path == nullptr || file.inode == 0 || lstat(path, &info) != 0 || info.st_dev != file.device ||
        info.st_ino != file.inode)
        return false;
    return unlink(path) == 0;
}

bool FinishOutputFile(CFileDescriptor& file, const char* path, bool written)
{
    const FileIdentity made = IdentityOf(file.Get());
    written = written && fsync(file.Get()) == 0;
    written = file.Close() && written;
    if (written) {
        COutputRegister::Forget(made);
    } else {
        RemoveOutputFile(path, made);
    }
    return written;
}

bool RenameNoReplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link is never made over a name.
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

CReplacementFile::~CReplacementFile()
{
    Cancel();
}

void CReplacementFile::Cancel()
{
    m_file.Close();
    if (!m_temporary.empty()) RemoveOutputFile(m_temporary.c_str(), m_identity);
    m_temporary.clear();
}

bool CReplacementFile::Open(const std::string& given, mode_t mode, Links links)
{
    Cancel();
    std::string path = given;
    struct stat atPath;
    if (links == Links::WriteThrough && lstat(given.c_str(), &atPath) == 0 && S_ISLNK(atPath.st_mode)) {
        path = LinkTarget(given, atPath);
        if (path.empty()) return false;
    }
    m_path = path;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        errno = EISDIR;
        return false;
    }
    // Only a file (or a link, which is replaced itself) may be replaced,
    // never a device, a pipe or a folder.
    struct stat replaced;
    const bool exists = lstat(path.c_str(), &replaced) == 0;
    if (exists && !S_ISREG(replaced.st_mode) && !S_ISLNK(replaced.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // A hidden name in the same folder: a rename cannot cross file systems.
    const std::string stem = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." + name + ".";
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string candidate = stem + RandomSuffix();
        m_file = CFileDescriptor(open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (m_file.IsOpen()) {
            m_temporary = candidate;
            m_identity = IdentityOf(m_file.Get());
            COutputRegister::Note(m_temporary, m_identity);
            // A replaced file keeps its permissions.
            if (exists && S_ISREG(replaced.st_mode)) fchmod(m_file.Get(), replaced.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CReplacementFile::Commit()
{
    if (m_temporary.empty()) return false;
    const bool flushed = fsync(m_file.Get()) == 0;
    const bool closed = m_file.Close();
    if (!flushed || !closed || std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        Cancel();
        return false;
    }
    COutputRegister::Forget(m_identity);
    m_temporary.clear();
    return true;
}

bool WriteAllBytes(int fd, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
