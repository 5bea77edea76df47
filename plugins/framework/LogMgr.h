#pragma once

// A plug-in's log writer: timestamped lines in files under the user's "Log/"
// folder, with the lowest level written and the folder's size limit read
// from "LOG.INI". Files are named after the program, the plug-in and when
// the file was opened and last closed; a file above 1 MiB is continued in a
// new one. No file exists until the first line is written. Every line is
// written under the object's lock, so any thread may log. A line's text has
// its control characters escaped (EscapeLogText); files are never opened
// through a link, and nothing is written without a user data folder; files
// are created 0600, as their lines name the user's recordings and folders.

#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CLogMgr
{
public:
    using Clock = std::function<SYSTEMTIME()>;

    // What a file is named when it is closed: renamed to carry the time it
    // was last closed, or left with the name it was opened with.
    enum class CloseNaming
    {
        RenameToCloseTime,
        KeepOpeningName,
    };

    // The module's object, created on first use as the plug-in's framework
    // generation makes it (MakeModuleLog): files in the user's data folder
    // under "Log/".
    static CLogMgr* GetInstance();
    // Closes the module's object and destroys it.
    static void Release();
    // The local time, the clock of the module's object.
    static SYSTEMTIME LocalClock();

    // An object with its own settings file, folder (ending with '/') and clock.
    CLogMgr(std::string settingsPath, std::string folder, Clock clock,
            CloseNaming naming = CloseNaming::RenameToCloseTime);
    ~CLogMgr();
    CLogMgr(const CLogMgr&) = delete;
    CLogMgr& operator=(const CLogMgr&) = delete;

    // Switches to the form with a settings file per module: the settings are
    // read again from `settingsPath` (see ModuleSettingsPath), a file is
    // closed and renamed as soon as a line takes it past 1 MiB (the name's
    // end time is that line's), and Write answers whether the line passed
    // the level test. Called at library load, before any line.
    void UseModuleSettings(std::string settingsPath);
    // The settings file of that form: the first that exists of
    // "LOG(<module file>).INI" in the module's folder, "LOG(<program>).INI"
    // and "LOG.INI" (each the user's copy, else the application folder's);
    // the last whether it exists or not.
    static std::string ModuleSettingsPath(const std::string& moduleFolder, const std::string& moduleFile);
    // Switches the module's object to that form with the settings file
    // looked up beside this module. A plug-in of that form calls it while
    // its library loads, before any line.
    static void UseOwnModuleSettings();

    // The plug-in's name in file names; "unknow" until set.
    void SetLogName(const char* name);
    // Appends one line when `level` is at least the configured level; returns
    // `level`, or in the module-settings form 1 when the line passed, else 0.
    int Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // As Write, with two blanks and a hex dump of the bytes behind the text.
    void WriteHex(int level, const uint8_t* data, int length, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    static constexpr int kDefaultLevel = 2;
    static constexpr int kDefaultSizeMb = 5;
    static constexpr long kRollOverBytes = 1048576;
    static constexpr DWORD kSettingsIntervalMs = 60000;

private:
    // Defined once per framework generation (PluginGeneration.cpp).
    static std::unique_ptr<CLogMgr> MakeModuleLog();

    void ReadSettings();
    // Writes the line when it passes the level test; Write's answer.
    int WriteLine(int level, const std::string& text);
    std::string BuildFileName(const SYSTEMTIME& endTime);
    bool OpenFile();
    // Closes and renames the file with `endTime` as its end time.
    void CloseFile(const SYSTEMTIME& endTime);

    const std::string m_folder; // set once
    const Clock m_clock;        // set once
    const CloseNaming m_naming; // set once

    std::mutex m_lock; // guards everything below
    std::string m_settingsPath;
    bool m_moduleForm = false;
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
