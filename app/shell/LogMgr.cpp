/*
 * Writes the program's log. Write checks the level, formats the text and escapes its control
 * characters, then WriteLine appends a stamped line to the open file. WriteLine opens a file
 * through OpenFile when none is open, and closes it through CloseFile once it reaches
 * m_fileSizeMb. A file is created under a name holding its opening time twice, and on closing it
 * is renamed to carry the time of its last line. Settings are read in the constructor and again by
 * Write each time kSettingsIntervalMs has passed on m_ticks. Each public method holds m_lock while
 * it runs the private helpers.
 */
#include "LogMgr.h"

#include "FolderListing.h"
#include "ModulePath.h"
#include "PrivateProfile.h"
#include "TimeOut.h"
#include "UserFolders.h"
#include "WinTime.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longer formatted texts are cut by vsnprintf to 10239 bytes plus the terminator.
constexpr size_t kFormatBuffer = 10240;

SYSTEMTIME LocalNow()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

bool FileExists(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0;
}

// Control characters become \xNN, so a text cannot start a line of its own.
std::string EscapeControls(const char* text)
{
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Example: a newline (0x0A) becomes the four characters \x0A. Bytes from 0x80 upward pass
        // unchanged, so UTF-8 text is kept whole.
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// At most `limit` bytes, never ending inside a UTF-8 character.
void CutUtf8(std::string& text, size_t limit)
{
    if (text.size() <= limit) return;
    // The loop steps back from the first byte past the limit over continuation bytes (10xxxxxx),
    // so the cut falls at the start of a character. Example: limit 5 with a three-byte character
    // at bytes 4 to 6 gives end 4, and the whole character goes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

void FormatTime(char* out, size_t size, const SYSTEMTIME& t)
{
    // Hyphens between hour, minute and second keep the time usable inside a file name.
    std::snprintf(out, size, "%4d-%02d-%02d %02d-%02d-%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
}

} // namespace

// Built on the first call with three candidate settings files, in the order ReadSettings tries
// them, and the "Log/" folder under the user's data folder. A function-local static is constructed
// only once, even when threads race to make it.
CLogMgr* CLogMgr::GetInstance()
{
    // Read-only settings: the user's copy first, then the program folder's.
    static CLogMgr instance(
        {CUserFolders::ReadablePath(GetAppPath(), std::string("LOG(") + GetModuleName(nullptr, 0) + ").INI"),
         CUserFolders::ReadablePath(GetAppPath(), std::string("LOG(") + GetExeName() + ").INI"),
         CUserFolders::ReadablePath(GetAppPath(), "LOG.INI")},
        CUserFolders::DataPath("Log/"), false, LocalNow, GetTickCount);
    return &instance;
}

CLogMgr::CLogMgr(std::vector<std::string> settingsFiles, std::string folder, bool isLibrary, Clock clock,
                 Ticks ticks)
    : m_settingsFiles(std::move(settingsFiles)), m_folder(std::move(folder)), m_isLibrary(isLibrary),
      m_clock(std::move(clock)), m_ticks(std::move(ticks)), m_logName(GetExeName())
{
    // The first re-read of the settings is due one interval after construction.
    m_settingsTick = m_ticks();
    ReadSettings();
}

CLogMgr::~CLogMgr()
{
    Close();
}

void CLogMgr::ReadSettings()
{
    std::string file;
    // file ends up as the first candidate that exists or, when none does, as the last one. An
    // empty list leaves it empty.
    for (const std::string& candidate : m_settingsFiles) {
        file = candidate;
        if (FileExists(candidate)) break;
    }
    m_level = static_cast<int>(GetPrivateProfileIntA("LOG", "LEVEL", kDefaultLevel, file.c_str()));
    const int size = static_cast<int>(GetPrivateProfileIntA("LOG", "SIZE", kDefaultSizeMb, file.c_str()));
    // Values out of range fall back to the defaults: SIZE must lie in 6..10240 MB and FILESIZE in
    // 2..10 MB. LEVEL is taken as given.
    m_sizeMb = size >= 6 && size <= 10240 ? size : kDefaultSizeMb;
    const int fileSize =
        static_cast<int>(GetPrivateProfileIntA("LOG", "FILESIZE", kDefaultFileSizeMb, file.c_str()));
    m_fileSizeMb = fileSize >= 2 && fileSize <= 10 ? fileSize : kDefaultFileSizeMb;
}

void CLogMgr::SetLogName(const char* name)
{
    std::lock_guard guard(m_lock);
    m_logName = name != nullptr ? name : "";
    if (m_logName.size() > 259) m_logName.resize(259);
}

int CLogMgr::Write(int level, const char* format, ...)
{
    std::lock_guard guard(m_lock);
    const DWORD now = m_ticks();
    // The settings are read again before the level test, so a changed LEVEL already applies to
    // this line.
    if (IsTimeOutAt(&m_settingsTick, now, kSettingsIntervalMs)) {
        ReadSettings();
        m_settingsTick = now;
    }
    // Example: at level 2, Write(2, ...) and Write(3, ...) are written and Write(1, ...) returns
    // 0.
    if (level < m_level) return 0;
    if (format == nullptr) return 1;
    char text[kFormatBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteLine(EscapeControls(text));
    return 1;
}

void CLogMgr::Close()
{
    std::lock_guard guard(m_lock);
    CloseFile();
}

std::string CLogMgr::FileName(const SYSTEMTIME& start, const SYSTEMTIME& last) const
{
    char first[32];
    char final[32];
    FormatTime(first, sizeof first, start);
    FormatTime(final, sizeof final, last);
    return m_folder + GetExeName() + "----" + m_logName + "----" + first + "----" + final + ".log";
}

bool CLogMgr::OpenFile()
{
    // Without a folder of the user's there is no log (never the working folder).
    if (m_folder.empty()) return false;
    // The folder is trimmed before each new file is started. A library's log leaves the trimming
    // to the program.
    if (!m_isLibrary) CleanFolderBySize(m_folder.c_str(), m_sizeMb, 0);
    m_start = m_last = m_clock();
    m_fileName = FileName(m_start, m_start);
    if (!CUserFolders::MakeFolders(m_folder)) return false;
    // A link or anything but a file of our own is never written through.
    m_fd =
        open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_fd < 0) return false;
    struct stat st
    {
    };
    // Anything that opened but is not a regular file, such as a FIFO or a device, is closed and
    // refused. m_fd goes back to -1, so the next line tries again.
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    // An existing file of the same name is appended to, and its size counts toward the file's
    // limit.
    m_bytes = static_cast<DWORD>(st.st_size);
    return true;
}

void CLogMgr::CloseFile()
{
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    m_bytes = 0;
    // The name changes only when the last line's second differs from the opening time, so a file
    // whose lines all fall in its first second keeps its name.
    const std::string finalName = FileName(m_start, m_last);
    // An existing file of that name (another run's) is never replaced; the
    // file then keeps its opening name.
    if (finalName != m_fileName)
        renameat2(AT_FDCWD, m_fileName.c_str(), AT_FDCWD, finalName.c_str(), RENAME_NOREPLACE);
}

void CLogMgr::WriteLine(const std::string& text)
{
    // When the file cannot be opened the line is dropped, and the next line tries to open it
    // again.
    if (m_fd < 0 && !OpenFile()) return;
    m_last = m_clock();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d   %02d:%02d:%02d   ", m_last.wYear, m_last.wMonth,
                  m_last.wDay, m_last.wHour, m_last.wMinute, m_last.wSecond);
    std::string line = stamp + text;
    // Two bytes are kept free for CR LF, so a whole line including its ending is at most
    // kMaxLineBytes bytes.
    CutUtf8(line, kMaxLineBytes - 2);
    line += "\r\n";
    if (write(m_fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
        m_bytes += static_cast<DWORD>(line.size());
    // Example: with FILESIZE 1 the limit is 1048576 bytes. The line that reaches it is written in
    // full, then the file is closed and renamed, and the next line starts a new file.
    if (m_bytes >= static_cast<DWORD>(m_fileSizeMb) * 1048576u) CloseFile();
}
