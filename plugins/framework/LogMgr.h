#pragma once

// A plug-in's log writer: timestamped lines in files under the user's "Log/"
// folder, with the lowest level written and the folder's size limit read
// from "LOG.INI". Files are named after the program, the plug-in and when
// the file was opened and last closed; a file above 1 MiB is continued in a
// new one. No file exists until the first line is written. Every line is
// written under the object's lock, so any thread may log. A line's text has
// its control characters escaped (EscapeLogText); files are never opened
// through a link, and nothing is written without a user data folder.

#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CLogMgr
{
public:
    using Clock = std::function<SYSTEMTIME()>;

    // The module's object, created on first use: settings from "LOG.INI" (the
    // user's copy, else the application folder's), files in the user's data
    // folder under "Log/".
    static CLogMgr* GetInstance();
    // Closes the module's object (renaming its file) and destroys it.
    static void Release();

    // An object with its own settings file, folder (ending with '/') and clock.
    CLogMgr(std::string settingsPath, std::string folder, Clock clock);
    ~CLogMgr();
    CLogMgr(const CLogMgr&) = delete;
    CLogMgr& operator=(const CLogMgr&) = delete;

    // The plug-in's name in file names; "unknow" until set.
    void SetLogName(const char* name);
    // Appends one line when `level` is at least the configured level; returns `level`.
    int Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // As Write, with two blanks and a hex dump of the bytes behind the text.
    void WriteHex(int level, const uint8_t* data, int length, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    static constexpr int kDefaultLevel = 2;
    static constexpr int kDefaultSizeMb = 5;
    static constexpr long kRollOverBytes = 1048576;
    static constexpr DWORD kSettingsIntervalMs = 60000;

private:
    void ReadSettings();
    void WriteLine(int level, const std::string& text);
    std::string BuildFileName();
    bool OpenFile();
    void CloseFile();

    const std::string m_settingsPath; // set once
    const std::string m_folder;       // set once
    const Clock m_clock;              // set once

    std::mutex m_lock; // guards everything below
    int m_sizeLimitMb = kDefaultSizeMb;
    int m_level = kDefaultLevel;
    std::string m_fileName;
    long m_fileSize = 0;
    int m_fd = -1;
    SYSTEMTIME m_startTime{};
    SYSTEMTIME m_endTime{};
    std::string m_moduleName = "unknow";
    DWORD m_settingsTick = 0;
    bool m_cleanUp = true;
};
