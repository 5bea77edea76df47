#pragma once

// The program's log: time-stamped lines appended to a file in the user's
// data folder under "Log/", filtered by a level from "LOG.INI" (read again
// at most once a minute), continued in a new file once the current one
// reaches its size, the folder trimmed to a total size whenever a file is
// opened. A file is named after the program, the log name and the times
// of its first and last line:
//   ZorvanePlayer----ZorvanePlayer----2024-03-05 08-01-02----2024-03-05 09-15-40.log
// (while it is open both times are its opening time). Lines are UTF-8:
//   2024-03-05   08:01:02   text CR LF
// with control characters of the text escaped, so a logged text cannot
// forge a line; at most 10239 bytes, cut at a character boundary.
// Never log a password or a key.
//
// Thread: any thread may write; one lock serialises everything.

#include "WinTypes.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CLogMgr
{
public:
    using Clock = std::function<SYSTEMTIME()>; // local time now
    using Ticks = std::function<DWORD()>;      // milliseconds, wrapping

    // The program's log (made on first use, closed at process exit).
    static CLogMgr* GetInstance();

    // settingsFiles: the settings files in order of preference; the first
    // that exists is read, else the last (whose absence means defaults).
    // folder ends with '/'; empty: lines are dropped. A library's log never
    // trims the folder.
    CLogMgr(std::vector<std::string> settingsFiles, std::string folder, bool isLibrary, Clock clock,
            Ticks ticks);
    ~CLogMgr();
    CLogMgr(const CLogMgr&) = delete;
    CLogMgr& operator=(const CLogMgr&) = delete;

    // The name in the file names (at most 259 bytes).
    void SetLogName(const char* name);
    // 1 when the level passes (also when the file could not be written),
    // 0 when the line is filtered out.
    int Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Closes the current file under its final name; the next line opens a
    // new one.
    void Close();

    static constexpr int kDefaultLevel = 2;
    static constexpr int kDefaultSizeMb = 5;
    static constexpr int kDefaultFileSizeMb = 1;
    static constexpr DWORD kSettingsIntervalMs = 60000;
    static constexpr size_t kMaxLineBytes = 10239;

private:
    void ReadSettings();
    std::string FileName(const SYSTEMTIME& start, const SYSTEMTIME& last) const;
    bool OpenFile();
    void CloseFile();
    void WriteLine(const std::string& text);

    // Set once.
    const std::vector<std::string> m_settingsFiles;
    const std::string m_folder;
    const bool m_isLibrary;
    const Clock m_clock;
    const Ticks m_ticks;

    std::mutex m_lock; // guards everything below
    int m_level = kDefaultLevel;
    int m_sizeMb = kDefaultSizeMb;
    int m_fileSizeMb = kDefaultFileSizeMb;
    DWORD m_settingsTick = 0;
    std::string m_logName;
    std::string m_fileName; // of the open file
    int m_fd = -1;
    SYSTEMTIME m_start{};
    SYSTEMTIME m_last{};
    DWORD m_bytes = 0;
};
