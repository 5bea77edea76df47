/*
 * Implements whole-file reads and writes, size and time queries, extension tests and name cleaning
 * over POSIX calls, each written once as a template for narrow and wide paths and exposed through
 * thin wrappers at the end. Every path goes through PathArgument, which refuses null and over-long
 * paths, and then ToUtf8, so wide paths reach open and stat as UTF-8. Reads start at OpenForRead,
 * which yields only regular files together with their size; writes go through a descriptor or a
 * replacement file that takes the name only on commit.
 */
#include "FileUtil.h"

#include "FileFind.h"
#include "RegularFile.h"
#include "StringUtil.h"
#include "WinTime.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace filefind;

namespace {

// Creating or emptying a file never writes through a link at its path.
constexpr int kTruncatingCreate = O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Closes a file when it goes out of scope.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A regular file opened for reading with its size, or null. Folders and
// special files are refused (reading a pipe would block).
template <typename Char>
FilePtr OpenForRead(const Char* path, off_t& size)
{
    std::basic_string<Char> text;
    if (!PathArgument(path, text)) return nullptr;
    // The size reported here is what Load uses to allocate its array.
    return FilePtr(OpenRegularFileStream(ToUtf8(text).c_str(), &size));
}

// ASCII-only, so that the result does not depend on the locale.
template <typename Char>
bool EqualsIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Each character is lowered on its own, so only A-Z and a-z compare equal across case.
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

template <typename Char>
bool CreateSized(const Char* path, int size)
{
    std::basic_string<Char> text;
    if (!PathArgument(path, text)) return false;
    const CFileDescriptor file(open(ToUtf8(text).c_str(), kTruncatingCreate | O_RDWR, 0666));
    // The size is checked only after the open, so a negative size still creates or empties the
    // file and then returns false.
    return file.IsOpen() && size >= 0 && ftruncate(file.Get(), size) == 0;
}

template <typename Char>
int Length(const Char* path)
{
    std::basic_string<Char> text;
    struct stat info;
    if (!PathArgument(path, text) || stat(ToUtf8(text).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    // A 3 GB file reports INT_MAX rather than a wrapped value.
    return info.st_size > INT_MAX ? INT_MAX : static_cast<int>(info.st_size);
}

template <typename Char>
bool ModifyTime(const Char* path, SYSTEMTIME* time)
{
    std::basic_string<Char> text;
    struct stat info;
    if (time == nullptr || !PathArgument(path, text) || stat(ToUtf8(text).c_str(), &info) != 0) return false;
    return UnixTimeToSystemTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec, true, time);
}

// The text after the last dot, or null when there is none.
template <typename Char>
const Char* Extension(const Char* path)
{
    if (path == nullptr) return nullptr;
    const Char* dot = nullptr;
    for (const Char* p = path; *p != 0; ++p) {
        // The last dot anywhere counts, also one in a folder part: "a.b/c" gives the extension
        // "b/c".
        if (*p == Char('.')) dot = p;
    }
    return dot != nullptr ? dot + 1 : nullptr;
}

template <typename Char>
int HasExt(const Char* path, const Char* ext)
{
    const Char* own = Extension(path);
    // A path ending in a dot has an empty extension, which matches only an empty ext.
    return own != nullptr && ext != nullptr && EqualsIgnoringCase<Char>(own, ext) ? 1 : 0;
}

template <typename Char>
int CopyExt(const Char* path, Char* out, int size)
{
    const Char* ext = Extension(path);
    if (ext == nullptr) return 0;
    // Without a usable buffer the call still returns 1, so it can test for a dot alone.
    if (out == nullptr || size < 1) return 1;
    // With size 3 and the extension "jpeg", "jp" and a terminator are copied.
    const size_t n = std::min(std::char_traits<Char>::length(ext), static_cast<size_t>(size - 1));
    std::char_traits<Char>::copy(out, ext, n);
    out[n] = 0;
    return 1;
}

template <typename Char>
int Save(const Char* path, const void* data, int length)
{
    std::basic_string<Char> text;
    // Null data is allowed only with length 0, which writes an empty file.
    if (length < 0 || (data == nullptr && length > 0) || !PathArgument(path, text)) return 0;
    // The file is replaced whole, or left as it was.
    CReplacementFile file;
    if (!file.Open(ToUtf8(text))) return 0;
    // Commit runs only when every byte was written, by the short-circuit of &&.
    return WriteAllBytes(file.Get(), data, static_cast<size_t>(length)) && file.Commit() ? 1 : 0;
}

template <typename Char>
int Load(const Char* path, char** data, int* length)
{
    off_t size = 0;
    FilePtr file = OpenForRead(path, size);
    // A size above INT_MAX is refused so that it fits the int length; outputs stay untouched on
    // every early return.
    if (!file || data == nullptr || length == nullptr || size > INT_MAX) return 0;
    // For an empty file this is a valid zero-length array, so *data is not null.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!bytes) return 0;
    // fread may return fewer bytes than the size if the file shrank since it was opened; *length
    // reports what was actually read.
    const size_t read = std::fread(bytes.get(), 1, static_cast<size_t>(size), file.get());
    *length = static_cast<int>(read);
    *data = bytes.release();
    return 1;
}

template <typename Char>
int ReadToBuffer(const Char* path, void* buffer, int* length)
{
    off_t size = 0;
    FilePtr file = OpenForRead(path, size);
    if (!file || length == nullptr) return 0;
    // A null buffer or a length of 0 or less reads nothing and sets *length to 0, yet still
    // returns 1.
    const size_t wanted = *length > 0 && buffer != nullptr ? static_cast<size_t>(*length) : 0;
    *length = static_cast<int>(std::fread(buffer, 1, wanted, file.get()));
    return 1;
}

template <typename Char>
Char CleanCharacter(Char c)
{
    switch (c) {
    case Char('"'): return Char('\'');
    case Char('*'): return Char('+');
    case Char(':'): return Char(';');
    case Char('<'): return Char('(');
    case Char('>'): return Char(')');
    case Char('?'): return Char('!');
    case Char('|'): return Char('-');
    default: return c;
    }
}

template <typename Char>
int FixName(Char* path)
{
    if (path == nullptr) return 1;
    std::basic_string<Char> fixed;
    for (const Char* p = path; *p != 0; ++p) {
        // Only '/' counts as a separator here, so a run of '/' keeps its first and drops the rest.
        if (IsSeparator(*p) && !fixed.empty() && IsSeparator(fixed.back())) continue;
        fixed += *p;
    }
    // Indexes 0 and 1 keep their characters: "a:b:c" becomes "a:b;c".
    for (size_t i = 2; i < fixed.size(); ++i) fixed[i] = CleanCharacter(fixed[i]);
    // An unchanged text is not written back.
    if (fixed == path) return 1;
    // Characters are only dropped or swapped one for one, so the fixed text and its zero fit in
    // the original.
    std::char_traits<Char>::copy(path, fixed.c_str(), fixed.size() + 1);
    return 0;
}

} // namespace

bool CreateEmptyFile(const char* path)
{
    std::string text;
    if (!PathArgument(path, text)) return false;
    return CFileDescriptor(open(text.c_str(), kTruncatingCreate | O_WRONLY, 0666)).IsOpen();
}

bool CreateSizedFile(const char* path, int size) { return CreateSized(path, size); }
bool CreateSizedFileW(const wchar_t* path, int size) { return CreateSized(path, size); }
int GetFileLength(const char* path) { return Length(path); }
int GetFileLengthW(const wchar_t* path) { return Length(path); }
bool GetFileModifyTime(const char* path, SYSTEMTIME* time) { return ModifyTime(path, time); }
bool GetFileModifyTimeW(const wchar_t* path, SYSTEMTIME* time) { return ModifyTime(path, time); }
void GetFileVersionText(const char* /*path*/, char* /*out*/) {}
void GetFileVersionTextW(const wchar_t* /*path*/, wchar_t* /*out*/) {}
int HasFileExt(const char* path, const char* ext) { return HasExt(path, ext); }
int HasFileExtW(const wchar_t* path, const wchar_t* ext) { return HasExt(path, ext); }
int GetFileExt(const char* path, char* out, int size) { return CopyExt(path, out, size); }
int GetFileExtW(const wchar_t* path, wchar_t* out, int size) { return CopyExt(path, out, size); }
int SaveFileData(const char* path, const void* data, int length) { return Save(path, data, length); }
int SaveFileDataW(const wchar_t* path, const void* data, int length) { return Save(path, data, length); }
int LoadFileData(const char* path, char** data, int* length) { return Load(path, data, length); }
int LoadFileDataW(const wchar_t* path, char** data, int* length) { return Load(path, data, length); }
int ReadFileToBuffer(const char* path, void* buffer, int* length) { return ReadToBuffer(path, buffer, length); }
int ReadFileToBufferW(const wchar_t* path, void* buffer, int* length) { return ReadToBuffer(path, buffer, length); }
int FixFileName(char* path) { return FixName(path); }
int FixFileNameW(wchar_t* path) { return FixName(path); }
