/*
 * Keeps one process-wide log writer that appends timestamped, escaped lines to a file in its
 * folder and rereads its level and size limit from an INI file each settings interval. Files are
 * named for the program, the module and the opening and closing times; CloseFile renames to the
 * closing time unless the naming keeps the opening name. In module form the line that fills a file
 * closes it; otherwise the full file is left under its opening name and a new one opened before
 * the next line. m_lock guards file state, a separate mutex the singleton.
 */
#include "LogMgr.h"

#include "FolderListing.h"
#include "HexText.h"
#include "LogText.h"
#include "ModulePath.h"
#include "PrivateProfile.h"
#include "RegularFile.h"
#include "TimeOut.h"
#include "UserFolders.h"
#include "WinTime.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kTextBuffer = 10240;

std::unique_ptr<CLogMgr>& Instance()
{
    static std::unique_ptr<CLogMgr> instance;
    return instance;
}

std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

// Text past kTextBuffer - 1 characters is cut; vsnprintf always ends the buffer with a null.
std::string FormatText(const char* format, va_list args)
{
    char text[kTextBuffer];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

} // namespace

// Made on the first call; after Release the next call makes a fresh one.
CLogMgr* CLogMgr::GetInstance()
{
    std::lock_guard lock(InstanceLock());
    auto& instance = Instance();
    if (!instance) instance = MakeModuleLog();
    return instance.get();
}

void CLogMgr::Release()
{
    std::lock_guard lock(InstanceLock());
    Instance().reset();
}

SYSTEMTIME CLogMgr::LocalClock()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

CLogMgr::CLogMgr(std::string settingsPath, std::string folder, Clock clock, CloseNaming naming)
    : m_folder(std::move(folder)), m_clock(std::move(clock)), m_naming(naming),
      m_settingsPath(std::move(settingsPath))
{
    m_startTime = m_endTime = m_clock();
    m_settingsTick = GetTickCount();
    ReadSettings();
}

CLogMgr::~CLogMgr()
{
    std::lock_guard lock(m_lock);
    CloseFile(m_clock());
}

void CLogMgr::UseModuleSettings(std::string settingsPath)
{
    std::lock_guard lock(m_lock);
    m_settingsPath = std::move(settingsPath);
    m_moduleForm = true;
    ReadSettings();
}

void CLogMgr::UseOwnModuleSettings()
{
    char folder[MAX_PATH] = {};
    GetModuleFolder(GetCurrentModule(), folder);
    GetInstance()->UseModuleSettings(ModuleSettingsPath(folder, GetModuleName(nullptr, 0)));
}

// A missing or unreadable file counts as absent, as the error_code overloads report instead of
// throwing; LOG.INI is answered even when it does not exist.
std::string CLogMgr::ModuleSettingsPath(const std::string& moduleFolder, const std::string& moduleFile)
{
    std::error_code error;
    const std::string own = moduleFolder + "LOG(" + moduleFile + ").INI";
    if (std::filesystem::is_regular_file(own, error)) return own;
    const std::string program =
        CUserFolders::ReadablePath(GetAppPath(), std::string("LOG(") + GetExeName() + ").INI");
    if (std::filesystem::is_regular_file(program, error)) return program;
    return CUserFolders::ReadablePath(GetAppPath(), "LOG.INI");
}

void CLogMgr::SetLogName(const char* name)
{
    std::lock_guard lock(m_lock);
    m_moduleName = name != nullptr ? name : "";
}

void CLogMgr::ReadSettings()
{
    m_level = static_cast<int>(GetPrivateProfileIntA("LOG", "LEVEL", kDefaultLevel, m_settingsPath.c_str()));
    const int size = static_cast<int>(GetPrivateProfileIntA("LOG", "SIZE", kDefaultSizeMb, m_settingsPath.c_str()));
    // SIZE outside 6 to 1024 MB, such as 4 or 2000, falls back to the default; LEVEL is taken as
    // read.
    m_sizeLimitMb = (size < 6 || size > 1024) ? kDefaultSizeMb : size;
}

int CLogMgr::Write(int level, const char* format, ...)
{
    if (format == nullptr) return level;
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    return WriteLine(level, text);
}

void CLogMgr::WriteHex(int level, const uint8_t* data, int length, const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    std::string hex(kTextBuffer, '\0');
    HexDump(hex.data(), static_cast<int>(hex.size()), data, length);
    text += "  ";
    text += hex.c_str();
    WriteLine(level, text.substr(0, kTextBuffer - 1));
}

int CLogMgr::WriteLine(int level, const std::string& text)
{
    std::lock_guard lock(m_lock);
    // Rereading here lets an edited INI change level and size limit without a restart.
    if (IsTimeOut(&m_settingsTick, kSettingsIntervalMs)) {
        ReadSettings();
        m_settingsTick = GetTickCount();
    }
    // Module form answers 1 for a line let through and 0 for one below the level; the other form
    // answers the level either way.
    const int passed = m_moduleForm ? 1 : level;
    if (level < m_level) return m_moduleForm ? 0 : level;
    if (m_fd < 0 && !OpenFile()) return passed;
    if (!m_moduleForm && m_fileSize > kRollOverBytes) {
        // The finished file keeps the name it was opened with.
        close(m_fd);
        m_fd = -1;
        if (!OpenFile()) return passed;
    }
    const SYSTEMTIME now = m_clock();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d   %02d:%02d:%02d   ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    const std::string line = stamp + EscapeLogText(text) + "\r\n";
    // Only a complete write grows the counted size.
    if (WriteAllBytes(m_fd, line.data(), line.size())) m_fileSize += static_cast<long>(line.size());
    // This form ends a file with the line that fills it, named for that line.
    if (m_moduleForm && m_fileSize > kRollOverBytes) CloseFile(now);
    return passed;
}

// Also stores endTime as m_endTime; at opening both times are equal, so the name carries the
// opening time twice.
std::string CLogMgr::BuildFileName(const SYSTEMTIME& endTime)
{
    m_endTime = endTime;
    char name[MAX_PATH * 2];
    std::snprintf(name, sizeof name, "%s%s----%s----%4d-%02d-%02d %02d-%02d-%02d----%4d-%02d-%02d %02d-%02d-%02d.log",
                  m_folder.c_str(), GetExeName(), m_moduleName.c_str(), m_startTime.wYear, m_startTime.wMonth,
                  m_startTime.wDay, m_startTime.wHour, m_startTime.wMinute, m_startTime.wSecond, m_endTime.wYear,
                  m_endTime.wMonth, m_endTime.wDay, m_endTime.wHour, m_endTime.wMinute, m_endTime.wSecond);
    return name;
}

bool CLogMgr::OpenFile()
{
    // Without a safe folder nothing is trimmed or written.
    if (m_folder.empty() || !CUserFolders::MakeFolders(m_folder)) return false;
    if (m_cleanUp) CleanFolderBySize(m_folder.c_str(), m_sizeLimitMb, 0);
    m_startTime = m_clock();
    m_fileName = BuildFileName(m_startTime);
    // Logs name the user's recordings and folders: for the user's eyes only.
    m_fd = OpenAppendFile(m_fileName.c_str(), 0600).Release();
    if (m_fd < 0) return false;
    struct stat st{};
    // An existing file of that name is appended to, so its bytes count toward roll-over; a failed
    // fstat counts 0.
    m_fileSize = fstat(m_fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
    return true;
}

void CLogMgr::CloseFile(const SYSTEMTIME& endTime)
{
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    if (m_naming == CloseNaming::KeepOpeningName) return;
    // The name records when the file was last closed; a file that already
    // has that name is kept, and this one keeps its opening name.
    const std::string finalName = BuildFileName(endTime);
    RenameNoReplace(m_fileName.c_str(), finalName.c_str());
}
