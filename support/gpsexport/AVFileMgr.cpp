/*
 * Keeps the format plug-ins found under the plug-in folders, keyed by file name, and routes folder
 * checks, searches and file opens to them. LoadPlugins scans each avfile_* folder and loads, binds
 * and initialises each library whose name is new. FreePlugins undoes that, but only while no
 * CAVFile is open, as counted through FileOpened and FileClosed. CheckFolder and an unnamed
 * OpenFile ask the plug-ins in map order, so the first name in byte order that answers wins.
 */
#include "AVFileMgr.h"

#include "AVFile.h"
#include "AVFileEntity.h"
#include "WinFind.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Names of the entries matching the pattern whose directory flag is as asked,
// in name order.
std::vector<std::string> FindEntries(const std::string& pattern, bool folders)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    const HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    // No match, or a folder that cannot be read, gives an empty list and leaves no find handle to
    // close.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // An entry is kept only when its directory bit equals the request, so a folder named like
        // a library is not loaded and a file named like a plug-in folder is not scanned.
        if (((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders) names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

} // namespace

CAVFileMgr& CAVFileMgr::Instance()
{
    // Built on first use and destroyed at process exit; a static local is constructed once, even
    // when threads reach it together.
    static CAVFileMgr manager;
    return manager;
}

CAVFileMgr::CAVFileMgr() = default;

CAVFileMgr::~CAVFileMgr() = default;

void CAVFileMgr::LoadPlugins(const std::string& baseFolder)
{
    for (const std::string& name : FindEntries(baseFolder + "plugin/avfile_*", true)) {
        LoadFolder(baseFolder + "plugin/" + name + "/");
    }
}

void CAVFileMgr::LoadFolder(const std::string& folder)
{
    for (const std::string& name : FindEntries(folder + "libmerrow_*.so", false)) {
        // The first of two plug-ins with one name is kept; the other is never
        // loaded, so it is not left initialised behind the manager's back.
        if (m_plugins.contains(name)) continue;
        auto entity = std::make_unique<CAVFileEntity>();
        // A library that fails to load is dropped with its entity and never recorded.
        if (entity->LoadDll((folder + name).c_str()) != 0) continue;
        // Initialised before it is stored, so each stored plug-in has had its chance to
        // initialise.
        if (const auto initialize = entity->Functions().Initialize; initialize != nullptr) initialize();
        m_plugins.emplace(name, std::move(entity));
    }
}

bool CAVFileMgr::FreePlugins()
{
    // Refused as a whole, so no open handle is left calling into a freed library.
    if (m_openFiles > 0) return false;
    for (auto& [name, entity] : m_plugins) {
        // Uninitialise must run while the library is still loaded, so it comes before FreeDll.
        if (const auto uninitialize = entity->Functions().UnInitialize; uninitialize != nullptr) uninitialize();
        entity->FreeDll();
    }
    m_plugins.clear();
    return true;
}

int CAVFileMgr::CheckFolder(const char* folder, char* plugin)
{
    for (const auto& [name, entity] : m_plugins) {
        const auto check = entity->Functions().CheckFolder;
        _tagTerminalInfo terminal{};
        _tagIOName ioName{};
        // A plug-in without the check is passed over, and any nonzero answer means the folder is
        // not that plug-in's.
        if (check == nullptr || check(folder, nullptr, 0, 0, &terminal, &ioName) != 0) continue;
        // File names are far below MAX_PATH bytes; copy with the terminator.
        const size_t length = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
        std::memcpy(plugin, name.data(), length);
        plugin[length] = '\0';
        return 0;
    }
    return 1;
}

int CAVFileMgr::SearchFile(const char* folder, const char* plugin, void* user, SearchFileCallBack cb)
{
    // Lookup by the exact file name, as CheckFolder hands it out.
    const auto found = m_plugins.find(plugin);
    if (found == m_plugins.end()) return 1;
    const auto search = found->second->Functions().SearchFile;
    return search != nullptr ? search(folder, user, cb) : 1;
}

int CAVFileMgr::OpenFile(const char* plugin, const char* path, int channel, std::unique_ptr<CAVFile>& file)
{
    int result = 1;
    for (const auto& [name, entity] : m_plugins) {
        // With a name, every other plug-in is skipped; without one, each is tried in name order.
        if (plugin != nullptr && name != plugin) continue;
        const auto open = entity->Functions().FEOpenFile;
        void* handle = nullptr;
        result = open != nullptr ? open(path, channel, nullptr, 0, 0, &handle) : 1;
        if (result == 0) {
            file = std::make_unique<CAVFile>(handle, entity.get());
            return 0;
        }
        // A named plug-in's failure ends the search with its answer; only the unnamed search goes
        // on to the next plug-in.
        if (plugin != nullptr) break;
    }
    // 1 when no plug-in was tried, else the answer of the last one tried.
    return result;
}
