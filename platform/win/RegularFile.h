#pragma once

// Opening and creating files so that nothing at a path can hang, mislead or
// redirect the program.
//
// Reading files that come from outside (recordings, disk images, ini,
// language and theme files): the open never blocks (a FIFO or a device is
// not waited on), and the opened descriptor is checked to be a regular file
// before it is used. Every reader of outside files opens through here.
//
// Writing: output files are created without following symbolic links and
// never replace another file silently: either a new file is created
// exclusively, or the file is written under a temporary name beside its
// path and renamed over it when replacing is the intent. Log files that are
// continued are opened the same careful way.

#include "WinExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

// Owns one descriptor and closes it when it goes out of scope.
class WINPORT_API CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept;
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    // Gives the descriptor up to the caller, who closes it.
    int Release();
    // Closes now; false when close reported an error (a written file may
    // have lost data).
    bool Close();

private:
    int m_fd = -1;
};

// Opens an existing regular file. `flags` are the access flags (O_RDONLY or
// O_RDWR, no O_CREAT); O_NONBLOCK and O_CLOEXEC are always added, and
// O_NOFOLLOW too when `followLinks` is false. On success the descriptor is
// open and *size (when given) holds the file's size. A path that is not a
// regular file gives a closed descriptor with errno EINVAL (ELOOP for a link
// that may not be followed); other failures keep open's errno.
WINPORT_API CFileDescriptor OpenRegularFile(const char* path, int flags, off_t* size = nullptr,
                                            bool followLinks = true);

// Up to `size` bytes at `offset` (retrying interrupted reads): fewer at the
// end of the file or on an error.
WINPORT_API size_t ReadFileAt(int fd, int64_t offset, uint8_t* buffer, size_t size);
// Exactly `size` bytes at `offset`, else false.
WINPORT_API bool ReadFileExactly(int fd, int64_t offset, void* buffer, size_t size);

// The same open as a stream for reading ("rb"), or null with errno.
WINPORT_API std::FILE* OpenRegularFileStream(const char* path, off_t* size = nullptr);

// Creates a new file for writing (`flags`: O_WRONLY or O_RDWR) with `mode`
// (less the umask), noted as an output in progress (COutputRegister) until
// FinishOutputFile or RemoveOutputFile ends it, or its writer forgets it.
// Never follows a link and never takes another file: the one thing at the
// path it accepts is an empty file this process made there and still notes
// (a name reserved before for the output). Anything else there, an empty
// file of the user's included, gives a closed descriptor with errno EEXIST.
WINPORT_API CFileDescriptor CreateOutputFile(const char* path, int flags, mode_t mode = 0666);

// Opens a file to append to, creating it (`mode`, less the umask) when
// missing: never through a link, and only when what is there is a regular
// file of this user. A refused path gives a closed descriptor with errno
// ELOOP (a link) or EEXIST (anything else). For files the program keeps
// writing to, such as logs.
WINPORT_API CFileDescriptor OpenAppendFile(const char* path, mode_t mode = 0600);

// Which file a descriptor has open, to tell it from another file put at
// its path later.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
};
// The identity of the open file; all zero when it cannot be told.
WINPORT_API FileIdentity IdentityOf(int fd);
// Removes an output that could not be written whole, so that nothing cut
// short stays under its name: the file at `path` goes only while it is
// still `file`, never another file put at the path meanwhile. It is no
// output in progress any more. False when nothing was removed.
WINPORT_API bool RemoveOutputFile(const char* path, FileIdentity file);

// Ends the writing of an output made by CreateOutputFile at `path`: flushes
// it to the disk and closes it, and it is no output in progress any more.
// When that fails, or `written` says a write already failed, the file is
// removed (RemoveOutputFile) and the answer is false: nothing cut short
// stays under the output's name.
WINPORT_API bool FinishOutputFile(CFileDescriptor& file, const char* path, bool written);

// Renames a file without replacing anything at the new name: false with
// errno EEXIST when the name is taken.
WINPORT_API bool RenameNoReplace(const char* from, const char* to);

// A file that replaces another whole or not at all: written under a
// temporary name in the same folder and renamed over `path` by Commit. A
// link at `path` is replaced, never followed, unless the caller asks to
// write through it; anything else there that is not a regular file (a
// device, a pipe, a folder) is refused. The temporary
// file is an output in progress (COutputRegister) until it is renamed, and
// is removed when the object goes without a successful Commit. One thread.
class WINPORT_API CReplacementFile
{
public:
    CReplacementFile() = default;
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // What Open does with a symbolic link at the path.
    enum class Links
    {
        Replace,      // the link itself is replaced by the file
        WriteThrough, // the file the link leads to is replaced, the link stays
    };

    // Makes the temporary file with `mode` (less the umask), or the
    // permissions of the regular file it will replace; false with errno when
    // it cannot be made. WriteThrough follows only a link the user placed
    // in a folder of their own (the link and the folder are the user's, no
    // one else may write the folder) to a regular file of the user's; the
    // temporary file is then made beside that file. Any other link is
    // refused with errno EPERM: neither followed nor replaced.
    bool Open(const std::string& path, mode_t mode = 0666, Links links = Links::Replace);
    // The temporary file's descriptor, for writing.
    int Get() const { return m_file.Get(); }
    // Flushes the data to disk, closes the file and renames it over the
    // path; false (and the temporary removed) when any step fails.
    bool Commit();
    // Closes and removes the temporary file, if any: nothing is replaced.
    void Cancel();

private:
    CFileDescriptor m_file;
    std::string m_path;
    std::string m_temporary; // empty once committed or removed
    FileIdentity m_identity; // of the temporary file
};

// Writes every byte, retrying after interruptions; false on an error.
WINPORT_API bool WriteAllBytes(int fd, const void* data, size_t length);
