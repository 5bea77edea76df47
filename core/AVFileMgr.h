#pragma once

// The format plug-in manager: finds the plug-ins "libmerrow_*.so" in the
// sub-folders "plugin/avfile_*/" of the core's folder, loads and initialises
// each, and routes folder and file checks, searches, opens, copies and
// separations to them. Plug-ins are kept by file name; the names' byte order
// is the order in which every question to all plug-ins is asked. The
// extension map ([CONFIG] AVFILE of the core's ini file) names the plug-ins
// to try first for a file extension.
//
// Results are the plug-in contract's: 0 success, 1 failure or a plug-in
// name the manager does not hold, 2 locked, 3 legacy folder. pluginOut
// buffers hold MAX_PATH bytes.
//
// No lock: LoadPlugins and Release run while no other call is in flight;
// between them the maps are only read, so any thread may call the rest.

#include "AVFileContract.h"
#include "AVFileEntity.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CAVFile;

class CAVFileMgr
{
public:
    // The process's manager, created empty on the first call, for the core's
    // own folder and ini file.
    static CAVFileMgr* GetInstance();
    // Deletes the process's manager (every plug-in uninitialised and freed);
    // the next GetInstance makes a new one.
    static void Release();

    // A manager for the plug-ins under `coreFolder` (ending with '/') and the
    // extension map of `iniPath`.
    CAVFileMgr(std::string coreFolder, std::string iniPath);
    // Deletes the plug-ins in map order.
    virtual ~CAVFileMgr();
    CAVFileMgr(const CAVFileMgr&) = delete;
    CAVFileMgr& operator=(const CAVFileMgr&) = delete;

    // Loads every plug-in, then the extension map. A plug-in that cannot be
    // loaded or initialised is skipped and logged. 0.
    int LoadPlugins();
    // Fills the extension map from the ini file (its default when the file
    // or value is missing). 0.
    int LoadExtensionMap();

    // The plug-in held under exactly this file name, or null.
    CAVFileEntity* FindPlugin(const char* name) const;
    // The held plug-ins' file names in probing order.
    std::vector<std::string> GetPluginNames() const;

    // The plug-in for one file: those the extension map names for its
    // extension (lower-cased) that open it, then the first in order whose
    // CheckFileName accepts it. 0 with its name in pluginOut, or 1.
    int CheckFileName(const char* file, char* pluginOut);
    // The first plug-in in order that answers 0 or 3 (a locked recording's 2
    // counts as no match): that answer with its name in pluginOut, else 1.
    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword, char* pluginOut,
                    _tagTerminalInfo* terminal, _tagIOName* ioName);

    // The named plug-in's searches; callbacks run on the calling thread.
    int SearchDay(const char* folder, const char* plugin, void* user, SearchDayCallBack cb);
    int SearchFile(const char* folder, const char* plugin, void* user, SearchFileCallBack cb);
    // Falls back to the plug-in's SearchFile where it has no alarm search.
    int SearchAlarmFile(int alarmMask, const char* folder, const char* plugin, void* user, SearchFileCallBack cb);
    int SearchEvent(const char* folder, const char* plugin, void* user, SearchEventCallBack cb);

    // Opens the file through the named plug-in, or with a null name through
    // each in order until one opens it or answers 2 (locked). A new CAVFile
    // (the caller's), or null. *result receives the last open's answer; it
    // is left alone for a name the manager does not hold or when no plug-in
    // was asked. The passwords, their count and the check flag reach the
    // plug-in's password, reserved and checkPassword arguments.
    CAVFile* OpenFile(const char* plugin, const char* file, int subChannel, const char* passwords,
                      int passwordCount, int checkPassword, int* result);
    // The named plug-in's copy (or the core's own where it has none), with
    // failIfExists taken as a byte.
    int CopyFile(const char* plugin, const char* source, const char* target, int failIfExists);
    // The named plug-in's separation; 0 where it has none.
    int SeparationFile(const char* plugin, const SeparationArgs& values);

private:
    int ScanFolder(const std::string& folder);

    const std::string m_coreFolder; // set once
    const std::string m_iniPath;    // set once
    // Written by LoadPlugins and the destructor only.
    std::map<std::string, std::unique_ptr<CAVFileEntity>> m_plugins;
    std::map<std::string, std::vector<std::string>> m_extensions;
};
