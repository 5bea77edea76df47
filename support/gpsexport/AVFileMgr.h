#pragma once

// This library's own plug-in manager: the format plug-ins loaded a second
// time (the playback core keeps its own), kept by file name in byte order,
// which is the order in which they are asked. One per process. Loading,
// unloading, the folder check and the search run on the client's thread
// while no export job reads; opening runs on the client's thread too.

#include "AVFileContract.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

class CAVFile;
class CAVFileEntity;

class CAVFileMgr
{
public:
    static CAVFileMgr& Instance();

    // Loads every libmerrow_*.so (a file, not a folder) of every folder
    // plugin/avfile_*/ of `baseFolder` (ending with '/'), binds its exports
    // and initialises it. A file that fails to load, or whose name is
    // already loaded, is skipped.
    void LoadPlugins(const std::string& baseFolder);
    // Uninitialises and frees every plug-in; false (nothing freed) while a
    // file opened through them is still open.
    bool FreePlugins();

    // The first plug-in whose folder check answers 0 (terminal texts and IO
    // names are scratch): its file name into `plugin` (MAX_PATH bytes) and
    // 0; 1 when none does.
    int CheckFolder(const char* folder, char* plugin);
    // The named plug-in's search; 1 when it is not loaded or has none.
    int SearchFile(const char* folder, const char* plugin, void* user, SearchFileCallBack cb);
    // Opens the file through the named plug-in, or with a null name through
    // the first that opens it. 0 and the file; else 1 (no such plug-in, none
    // loaded) or the plug-in's answer (2: locked; without a name the last
    // plug-in's).
    int OpenFile(const char* plugin, const char* path, int channel, std::unique_ptr<CAVFile>& file);

    // Counted by CAVFile, on any thread.
    void FileOpened() { ++m_openFiles; }
    void FileClosed() { --m_openFiles; }

private:
    CAVFileMgr();
    ~CAVFileMgr();

    void LoadFolder(const std::string& folder);

    std::map<std::string, std::unique_ptr<CAVFileEntity>> m_plugins; // client's thread
    std::atomic<int> m_openFiles{0};
};
