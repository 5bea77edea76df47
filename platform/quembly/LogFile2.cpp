/*
 * Appends timestamped, escaped lines to a per-module log file under one mutex. The file opens at
 * the first line and is rotated to .old.log when the next line would pass the size limit.
 * WriteStrInfoEx formats the line outside the lock and does all file work inside it, and the
 * Locked helpers expect the lock to be held.
 */
#include "LogFile2.h"

#include "FileUtil.h"
#include "LogText.h"
#include "RegularFile.h"
#include "UserFolders.h"
#include "WinModule.h"
#include "WinTime.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ModuleStem(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    const std::string name = PathNamePart(path);
    const size_t dot = name.find_last_of('.');
    // A leading dot counts as part of the name, so ".rc" stays whole while "player.bin" gives
    // "player".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Made and checked at once; empty when the user has no data folder that is
// safe to write in: nothing is written then.
std::string LogFolder()
{
    return CUserFolders::DataPath("Log/");
}

} // namespace

CLogFile2::CLogFile2(HMODULE module)
    : m_folder(LogFolder()), m_maxFileBytes(kDefaultMaxFileBytes), m_name(ModuleStem(module))
{
}

CLogFile2::CLogFile2(const char* folder, long maxFileBytes)
    : m_folder(folder != nullptr ? folder : ""), m_maxFileBytes(maxFileBytes), m_name(ModuleStem(nullptr))
{
}

CLogFile2::~CLogFile2()
{
    std::lock_guard lock(m_lock);
    CloseLocked();
}

void CLogFile2::SetLogName(const char* name)
{
    if (name == nullptr) return;
    const std::string part = PathNamePart(name);
    // An empty name, "." or ".." is refused, and the previous name stays.
    if (part.empty() || part == "." || part == "..") return;
    std::lock_guard lock(m_lock);
    m_name = part;
}

void CLogFile2::WriteStrInfoEx(int level, const char* format, ...)
{
    if (format == nullptr) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d L%d ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, level);
    char text[kMaxLineChars];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A formatting error drops the line, and vsnprintf cuts a longer text to kMaxLineChars - 1
    // characters.
    if (length < 0) return;
    const std::string line = stamp + EscapeLogText(text) + "\n";

    std::lock_guard lock(m_lock);
    if (m_fd < 0 && !OpenLocked()) return;
    const long bytes = static_cast<long>(line.size());
    // An empty file takes any line, so a single line longer than the limit is still written.
    // Example: with a limit of 100, 90 bytes already written and a 20-byte line, the file is
    // rotated first.
    if (m_fileBytes > 0 && m_fileBytes + bytes > m_maxFileBytes) {
        CloseLocked();
        std::rename(FilePathLocked(".log").c_str(), FilePathLocked(".old.log").c_str());
        if (!OpenLocked()) return;
    }
    // The byte count grows only when the whole line was written.
    if (WriteAllBytes(m_fd, line.data(), line.size())) m_fileBytes += bytes;
}

int CLogFile2::Close()
{
    std::lock_guard lock(m_lock);
    if (m_fd < 0) return 1;
    CloseLocked();
    return 0;
}

bool CLogFile2::OpenLocked()
{
    if (m_folder.empty() || !CUserFolders::MakeFolders(m_folder)) return false;
    // Release hands the descriptor over, and CloseLocked later closes it.
    m_fd = OpenAppendFile(FilePathLocked(".log").c_str(), 0600).Release();
    if (m_fd < 0) return false;
    struct stat info{};
    // The file is opened for appending, so an existing file's size counts toward the limit.
    m_fileBytes = fstat(m_fd, &info) == 0 ? static_cast<long>(info.st_size) : 0;
    return true;
}

void CLogFile2::CloseLocked()
{
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    m_fileBytes = 0;
}

std::string CLogFile2::FilePathLocked(const char* suffix) const
{
    return m_folder + m_name + suffix;
}
