#include "AVFileMgr.h"

#include "AVFile.h"
#include "CoreLog.h"
#include "CoreModule.h"
#include "FileUtil.h"
#include "PrivateProfile.h"
#include "ReadProblems.h"
#include "StringUtil.h"
#include "WinFind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Two families name their files ".h264": the device-typed recordings, which
// their plug-in recognises by the recorder model in the header, and MP4
// files. The device-typed plug-in is asked first: its open refuses every
// file of another model at once, and the name check of the MP4 plug-in
// would take any ".h264" name for its own. ".264" names both families of
// that extension: their names look alike, so the one whose open succeeds
// decides.
constexpr const char* kDefaultExtensionMap =
    ".grec-libmerrow_qor.so;.mp4-libmerrow_mp4.so;.h264-libmerrow_nirk.so,libmerrow_mp4.so,libmerrow_pemb.so;"
    ".264-libmerrow_dax.so,libmerrow_dax_wuv.so;.hdt-libmerrow_zek.so;";
constexpr DWORD kExtensionMapChars = 2048;
constexpr const char* kBlanks = " \t\r\n\v\f";

std::mutex g_instanceLock;           // guards g_instance
CAVFileMgr* g_instance = nullptr;

// The names of the listing's entries that are folders (wantFolders) or files.
std::vector<std::string> ListNames(const std::string& pattern, bool wantFolders)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder == wantFolders) names.emplace_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// One piece "<extension>-<names>" of the map, read as "%[^-]-%s" reads it:
// the extension is the text before the first '-' (not empty), the names the
// next word after it.
bool ParseMapPiece(const std::string& piece, std::string& extension, std::string& names)
{
    const size_t dash = piece.find('-');
    if (dash == 0 || dash == std::string::npos) return false;
    const size_t begin = piece.find_first_not_of(kBlanks, dash + 1);
    if (begin == std::string::npos) return false;
    const size_t end = piece.find_first_of(kBlanks, begin);
    extension = piece.substr(0, dash);
    names = piece.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    return true;
}

// The file name's extension with its dot, lower-cased; empty without one.
std::string LowerExtension(const char* file)
{
    const char* dot = std::strrchr(PathNamePart(file), '.');
    if (dot == nullptr) return {};
    std::string extension = dot;
    StrToLower(extension.data());
    return extension;
}

void CopyName(const std::string& name, char* out)
{
    if (out != nullptr) std::snprintf(out, MAX_PATH, "%s", name.c_str());
}

// 1 when the file opens through the plug-in (the probe is closed again).
bool OpensFile(CAVFileEntity& plugin, const char* file)
{
    void* handle = nullptr;
    const int result = plugin.FEOpenFile(file, 0, nullptr, 0, 0, &handle);
    plugin.FECloseFile(handle);
    return result == 0;
}

} // namespace

CAVFileMgr* CAVFileMgr::GetInstance()
{
    std::lock_guard lock(g_instanceLock);
    if (g_instance == nullptr) g_instance = new CAVFileMgr(GetCoreFolder(), GetCoreIniPath());
    return g_instance;
}

void CAVFileMgr::Release()
{
    std::lock_guard lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

CAVFileMgr::CAVFileMgr(std::string coreFolder, std::string iniPath)
    : m_coreFolder(std::move(coreFolder)), m_iniPath(std::move(iniPath))
{
}

CAVFileMgr::~CAVFileMgr()
{
    for (auto& entry : m_plugins) entry.second.reset();
    m_plugins.clear();
    m_extensions.clear();
}

int CAVFileMgr::LoadPlugins()
{
    if (!m_coreFolder.empty()) {
        const std::string root = m_coreFolder + "plugin/";
        for (const std::string& folder : ListNames(root + "avfile_*", true)) ScanFolder(root + folder + "/");
    }
    return LoadExtensionMap();
}

int CAVFileMgr::ScanFolder(const std::string& folder)
{
    CLogFile2* log = GetCoreLog(1);
    for (const std::string& name : ListNames(folder + "libmerrow_*" + kPluginSuffix, false)) {
        const std::string path = folder + name;
        // A later file of a name already held would never be asked: it is not loaded.
        if (m_plugins.count(name) != 0) {
            log->WriteStrInfoEx(1, "CAVFileMgr::ScanFolder %s not used: %s is loaded already", path.c_str(),
                                name.c_str());
            continue;
        }
        auto plugin = std::make_unique<CAVFileEntity>();
        if (const int error = plugin->LoadDll(path.c_str()); error != 0) {
            log->WriteStrInfoEx(1, "CAVFileMgr::ScanFolder %s cannot be loaded:%d", path.c_str(), error);
            continue;
        }
        if (const int result = plugin->Initialize(); result != 0) {
            log->WriteStrInfoEx(1, "CAVFileMgr::ScanFolder %s AVFILE_Initialize:%d", path.c_str(), result);
            continue;
        }
        log->WriteStrInfoEx(2, "CAVFileMgr::ScanFolder %s loaded", path.c_str());
        m_plugins.emplace(name, std::move(plugin));
    }
    return 0;
}

int CAVFileMgr::LoadExtensionMap()
{
    char value[kExtensionMapChars] = {};
    GetPrivateProfileStringA("CONFIG", "AVFILE", kDefaultExtensionMap, value, sizeof value, m_iniPath.c_str());
    std::vector<std::string> pieces;
    SplitString(value, ';', pieces);
    for (const std::string& piece : pieces) {
        std::string extension, names;
        if (!ParseMapPiece(piece, extension, names)) continue;
        std::vector<std::string>& list = m_extensions[extension];
        SplitString(names, ',', list);
    }
    return 0;
}

CAVFileEntity* CAVFileMgr::FindPlugin(const char* name) const
{
    if (name == nullptr) return nullptr;
    const auto found = m_plugins.find(name);
    return found != m_plugins.end() ? found->second.get() : nullptr;
}

std::vector<std::string> CAVFileMgr::GetPluginNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_plugins) names.push_back(entry.first);
    return names;
}

int CAVFileMgr::CheckFileName(const char* file, char* pluginOut)
{
    if (file == nullptr) return 1;
    if (const auto listed = m_extensions.find(LowerExtension(file)); listed != m_extensions.end()) {
        for (const std::string& name : listed->second) {
            CAVFileEntity* plugin = FindPlugin(name.c_str());
            if (plugin != nullptr && OpensFile(*plugin, file)) {
                CopyName(name, pluginOut);
                return 0;
            }
        }
    }
    for (const auto& [name, plugin] : m_plugins) {
        if (plugin->CheckFileName(file) == 0) {
            CopyName(name, pluginOut);
            return 0;
        }
    }
    return 1;
}

int CAVFileMgr::CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                            char* pluginOut, _tagTerminalInfo* terminal, _tagIOName* ioName)
{
    if (folder == nullptr) return 1;
    // What a plug-in that does not read the folder found in it (files of
    // its name shape it could not open: another family's, or damaged ones)
    // is told only when no plug-in reads the folder, once per file.
    std::vector<ReadProblem> unclaimed;
    for (const auto& [name, plugin] : m_plugins) {
        std::vector<ReadProblem> told;
        int result = 1;
        {
            CReadProblemHold hold;
            result = plugin->CheckFolder(folder, password, reserved, checkPassword, terminal, ioName);
            told = hold.Take();
        }
        if (result == AVFILE_OK || result == AVFILE_LEGACY) {
            for (const ReadProblem& problem : told)
                NotifyReadProblem(problem);
            CopyName(name, pluginOut);
            GetCoreLog(1)->WriteStrInfoEx(1, "CAVFileMgr::CheckFolder %s Factory:%s", folder, name.c_str());
            return result;
        }
        for (const ReadProblem& problem : told) {
            const bool known = std::any_of(unclaimed.begin(), unclaimed.end(), [&](const ReadProblem& p) {
                return p.kind == problem.kind && p.path == problem.path;
            });
            if (!known) unclaimed.push_back(problem);
        }
    }
    for (const ReadProblem& problem : unclaimed)
        NotifyReadProblem(problem);
    return 1;
}

int CAVFileMgr::SearchDay(const char* folder, const char* plugin, void* user, SearchDayCallBack cb)
{
    CAVFileEntity* entity = FindPlugin(plugin);
    return entity != nullptr ? entity->SearchDay(folder, user, cb) : 1;
}

int CAVFileMgr::SearchFile(const char* folder, const char* plugin, void* user, SearchFileCallBack cb)
{
    CAVFileEntity* entity = FindPlugin(plugin);
    if (entity == nullptr) {
        GetCoreLog(1)->WriteStrInfoEx(2, "CAVFileMgr::SearchFile  ---- 2");
        return 1;
    }
    GetCoreLog(1)->WriteStrInfoEx(2, "CAVFileMgr::SearchFile --- 1 %s", plugin);
    return entity->SearchFile(folder, user, cb);
}

int CAVFileMgr::SearchAlarmFile(int alarmMask, const char* folder, const char* plugin, void* user,
                                SearchFileCallBack cb)
{
    CAVFileEntity* entity = FindPlugin(plugin);
    return entity != nullptr ? entity->SearchAlarmFile(alarmMask, folder, user, cb) : 1;
}

int CAVFileMgr::SearchEvent(const char* folder, const char* plugin, void* user, SearchEventCallBack cb)
{
    CAVFileEntity* entity = FindPlugin(plugin);
    return entity != nullptr ? entity->SearchEvent(folder, user, cb) : 1;
}

CAVFile* CAVFileMgr::OpenFile(const char* plugin, const char* file, int subChannel, const char* passwords,
                              int passwordCount, int checkPassword, int* result)
{
    if (file == nullptr) return nullptr;
    int ignored = 0;
    if (result == nullptr) result = &ignored;
    // One plug-in's answer: the recording when it opened.
    auto open = [&](CAVFileEntity& entity) -> CAVFile* {
        void* handle = nullptr;
        *result = entity.FEOpenFile(file, subChannel, passwords, passwordCount, checkPassword, &handle);
        return *result == 0 ? new CAVFile(handle, &entity) : nullptr;
    };
    if (plugin != nullptr) {
        CAVFileEntity* entity = FindPlugin(plugin);
        return entity != nullptr ? open(*entity) : nullptr;
    }
    for (const auto& entry : m_plugins) {
        if (CAVFile* opened = open(*entry.second)) return opened;
        if (*result == AVFILE_LOCKED) break;
    }
    return nullptr;
}

int CAVFileMgr::CopyFile(const char* plugin, const char* source, const char* target, int failIfExists)
{
    CAVFileEntity* entity = FindPlugin(plugin);
    return entity != nullptr ? entity->FECopyFile(source, target, (failIfExists & 0xFF) != 0 ? 1 : 0) : 1;
}

int CAVFileMgr::SeparationFile(const char* plugin, const SeparationArgs& values)
{
    CAVFileEntity* entity = FindPlugin(plugin);
    return entity != nullptr ? entity->FESeparationFile(values) : 1;
}
