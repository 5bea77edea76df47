/*
 * Implements the folder helpers on POSIX calls. Narrow or wide arguments go through PathArgument
 * and are converted with ToUtf8 for stat, lstat, mkdir and rmdir, while FindEntries supplies
 * folder contents. The tree routines recurse per entry: DeleteTree checks with lstat, so a
 * symbolic link is never walked, while CopyTree and the existence tests use stat, which follows
 * links.
 */
#include "FolderUtil.h"

#include "FileFind.h"
#include "RegularFile.h"
#include "UserFolders.h"
#include "WinFile.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filefind;

namespace {

bool Exists(const std::string& utf8Path)
{
    struct stat info;
    return stat(utf8Path.c_str(), &info) == 0;
}

// lstat describes a link itself, so a link to a folder is not a real folder here.
bool IsRealFolder(const std::string& utf8Path)
{
    struct stat info;
    return lstat(utf8Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

template <typename Char>
bool CreateTree(const std::basic_string<Char>& path)
{
    // Any existing path, file or folder, ends the recursion with true. Otherwise the parent, cut
    // before the last separator, is made first: "a/b/" recurses on "a/b", and a path with no
    // separator is not created.
    if (Exists(ToUtf8(path))) return true;
    size_t sep = path.size();
    while (sep > 0 && !IsSeparator(path[sep - 1])) --sep;
    if (sep == 0) return false;
    CreateTree(path.substr(0, sep - 1));
    // mkdir's result is ignored, and 0777 is reduced by the process umask.
    mkdir(ToUtf8(path).c_str(), 0777);
    return false;
}

template <typename Char>
bool DeleteTree(const std::basic_string<Char>& folder)
{
    // A link given as the folder would lead the walk into its target.
    if (!IsRealFolder(ToUtf8(folder))) return false;
    std::vector<FindRecord<Char>> entries;
    // Sub-folders return through DeleteTree, whose lstat check refuses links, and files go to
    // DeleteFileA with the UTF-8 path for either width. Entries whose path does not fit are left.
    FindEntries(folder + Char('/') + Char('*'), entries);
    for (const FindRecord<Char>& entry : entries) {
        const std::basic_string<Char> path = folder + Char('/') + entry.cFileName;
        if (!FitsPath(path)) continue;
        if (IsFolderEntry(entry.dwFileAttributes)) {
            DeleteTree(path);
        } else {
            DeleteFileA(ToUtf8(path).c_str());
        }
    }
    // rmdir succeeds only on an empty folder, so anything left behind makes the result false.
    return rmdir(ToUtf8(folder).c_str()) == 0;
}

template <typename Char>
std::basic_string<Char> AsFolderText(std::basic_string<Char> folder)
{
    if (folder.empty() || !IsSeparator(folder.back())) folder += Char('/');
    return folder;
}

template <typename Char>
bool CopyTree(const std::basic_string<Char>& destination, const std::basic_string<Char>& source)
{
    // stat follows links, so a link to a folder is copied from its target.
    if (!IsFolderPath(ToUtf8(source))) return false;
    const std::basic_string<Char> from = AsFolderText(source);
    const std::basic_string<Char> to = AsFolderText(destination);
    std::vector<FindRecord<Char>> entries;
    if (!FindEntries(from + Char('*'), entries)) return false;
    CreateTree(destination);
    for (const FindRecord<Char>& entry : entries) {
        const std::basic_string<Char> sourcePath = from + entry.cFileName;
        const std::basic_string<Char> destinationPath = to + entry.cFileName;
        if (!FitsPath(sourcePath) || !FitsPath(destinationPath)) continue;
        if (IsFolderEntry(entry.dwFileAttributes)) {
            CopyTree(destinationPath, sourcePath);
        } else {
            // The FALSE argument lets an existing destination file be overwritten; the result is
            // not checked.
            CopyFileA(ToUtf8(sourcePath).c_str(), ToUtf8(destinationPath).c_str(), FALSE);
        }
    }
    return true;
}

template <typename Char>
int PathExists(const Char* path, int* isFolder)
{
    std::basic_string<Char> text;
    struct stat info;
    // When the path is missing or cannot be read, the result is 0 and *isFolder is left untouched.
    if (!PathArgument(path, text) || stat(ToUtf8(text).c_str(), &info) != 0) return 0;
    if (isFolder != nullptr) *isFolder = S_ISDIR(info.st_mode) ? 1 : 0;
    return 1;
}

} // namespace

bool filefind::IsFolderPath(const std::string& utf8Path)
{
    struct stat info;
    return stat(utf8Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolderTree(const char* path)
{
    std::string text;
    return PathArgument(path, text) && CreateTree(text);
}

bool CreateFolderTreeW(const wchar_t* path)
{
    std::wstring text;
    return PathArgument(path, text) && CreateTree(text);
}

bool DeleteFolderTree(const char* path)
{
    std::string text;
    return PathArgument(path, text) && DeleteTree(text);
}

bool DeleteFolderTreeW(const wchar_t* path)
{
    std::wstring text;
    return PathArgument(path, text) && DeleteTree(text);
}

bool CopyFolderTree(const char* destination, const char* source)
{
    std::string to, from;
    return PathArgument(destination, to) && PathArgument(source, from) && CopyTree(to, from);
}

bool CopyFolderTreeW(const wchar_t* destination, const wchar_t* source)
{
    std::wstring to, from;
    return PathArgument(destination, to) && PathArgument(source, from) && CopyTree(to, from);
}

bool IsFolderExist(const char* path)
{
    int isFolder = 0;
    return PathExists(path, &isFolder) != 0 && isFolder != 0;
}

bool IsFolderExistW(const wchar_t* path)
{
    int isFolder = 0;
    return PathExists(path, &isFolder) != 0 && isFolder != 0;
}

int IsPathExist(const char* path, int* isFolder)
{
    return PathExists(path, isFolder);
}

int IsPathExistW(const wchar_t* path, int* isFolder)
{
    return PathExists(path, isFolder);
}

bool IsFileExist(const char* path)
{
    int isFolder = 1;
    return PathExists(path, &isFolder) != 0 && isFolder == 0;
}

bool IsFileExistW(const wchar_t* path)
{
    int isFolder = 1;
    return PathExists(path, &isFolder) != 0 && isFolder == 0;
}

bool IsVirtualDiskPath(const char* path)
{
    return path != nullptr && std::strncmp(path, "Z://", 4) == 0;
}

bool IsVolumeRoot(const char* folder)
{
    if (folder == nullptr || *folder == '\0') return false;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    struct stat self{}, parent{};
    if (stat(path.c_str(), &self) != 0 || stat((path + "..").c_str(), &parent) != 0) return false;
    // A mount point lies on another device than its parent, and "/" is its own parent, so both
    // stats give the same inode.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

int PrepareWritableFolder(char /*drive*/, const char* subFolder, char* path)
{
    if (path == nullptr) return 0;
    CreateFolderTree(path);
    // The probe name is appended directly, so path should end with '/'. An empty path, or a probe
    // path that does not fit, goes to the fallback.
    const std::string probe = std::string(path) + "~tm_p~";
    if (path[0] != '\0' && FitsPath(probe)) {
        const CFileDescriptor made = CreateOutputFile(probe.c_str(), O_WRONLY);
        if (made.IsOpen()) return RemoveOutputFile(probe.c_str(), IdentityOf(made.Get())) ? TRUE : FALSE;
    }
    // The answer tells whether the fallback folder was there before.
    const std::string relative = std::string(subFolder != nullptr ? subFolder : "") + "/";
    // This test comes before DataPath, so the result reflects the folder's state before this call.
    const bool existed = IsFolderExist((CUserFolders::DataFolder() + relative).c_str());
    const std::string fallback = CUserFolders::DataPath(relative);
    if (fallback.empty() || !FitsPath(fallback)) {
        path[0] = '\0';
        return 0;
    }
    // fallback passed FitsPath, so with its terminator it fits the MAX_PATH bytes that path holds.
    std::memcpy(path, fallback.c_str(), fallback.size() + 1);
    return existed ? 1 : 0;
}
