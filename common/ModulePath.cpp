#include "ModulePath.h"

#include "PrivateProfile.h"
#include "UnicodeText.h"
#include "UserFolders.h"
#include "WinModule.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// Its address identifies this copy of the library, and so the module holding it.
const char g_moduleMarker = 0;

// Guards every cache below; they are filled once and then only read. All are
// constant-initialised, so a library's load-time code may use them before
// the dynamic initialisers of its other files have run.
constinit std::mutex g_cacheLock;
constinit HMODULE g_module = nullptr;
constinit std::string g_exeName, g_moduleFileName, g_moduleBaseName, g_appPath, g_appParentPath;
constinit std::wstring g_exeNameW, g_moduleFileNameW, g_moduleBaseNameW, g_appPathW, g_appParentPathW;

bool Fits(const std::string& path)
{
    return path.size() < static_cast<size_t>(MAX_PATH);
}

std::string ModuleFile(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

std::string FolderOf(const std::string& file)
{
    const size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string NameOf(const std::string& file)
{
    const size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : file.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

template <typename CharT>
void CopyPath(const std::basic_string<CharT>& path, CharT* out)
{
    if (out == nullptr) return;
    const size_t n = path.size() < static_cast<size_t>(MAX_PATH) ? path.size() : 0;
    std::copy_n(path.begin(), n, out);
    out[n] = 0;
}

HMODULE CurrentModuleLocked()
{
    if (g_module == nullptr) GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &g_moduleMarker, &g_module);
    return g_module;
}

const std::string& ModuleFileNameLocked()
{
    if (g_moduleFileName.empty()) g_moduleFileName = NameOf(ModuleFile(CurrentModuleLocked()));
    return g_moduleFileName;
}

const std::string& ModuleBaseNameLocked()
{
    if (g_moduleBaseName.empty()) g_moduleBaseName = WithoutExtension(ModuleFileNameLocked());
    return g_moduleBaseName;
}

std::string RedirectedAppPath(const std::string& moduleFolder)
{
    const std::string ini = moduleFolder + "AppPath.INI";
    if (GetPrivateProfileIntA("APPPATH", "SRC_TYPE", 0, ini.c_str()) == 0) return {};
    char append[MAX_PATH] = {};
    GetPrivateProfileStringA("APPPATH", "APPEND", "", append, MAX_PATH, ini.c_str());
    if (append[0] == '\0') return moduleFolder;
    const std::string joined = moduleFolder + append;
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(joined.c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= static_cast<DWORD>(MAX_PATH)) return {};
    return full;
}

const std::string& AppPathLocked()
{
    if (!g_appPath.empty()) return g_appPath;
    std::string path;
    if (HMODULE module = CurrentModuleLocked()) {
        const std::string folder = FolderOf(ModuleFile(module));
        if (!folder.empty()) path = RedirectedAppPath(folder);
    }
    if (path.empty()) path = FolderOf(ModuleFile(nullptr));
    // The application folder is always a folder text: callers append names to it.
    if (!path.empty() && path.back() != '/') path += '/';
    if (Fits(path)) g_appPath = path;
    return g_appPath;
}

std::string IniPathLocked(HMODULE module, int moduleFolder)
{
    const std::string folder = moduleFolder != 0 ? FolderOf(ModuleFile(module)) : AppPathLocked();
    const std::string path = folder + ModuleBaseNameLocked() + ".ini";
    return Fits(path) ? path : std::string();
}

// Fills a wide cache from its narrow twin once the narrow one has a value.
const wchar_t* WideCache(std::wstring& cache, const std::string& narrow)
{
    if (cache.empty()) cache = Utf8ToWide(narrow);
    return cache.c_str();
}

} // namespace

HMODULE GetCurrentModule()
{
    std::lock_guard lock(g_cacheLock);
    return CurrentModuleLocked();
}

void GetModuleFolder(HMODULE module, char* folder)
{
    CopyPath(FolderOf(ModuleFile(module)), folder);
}

void GetModuleFolderW(HMODULE module, wchar_t* folder)
{
    CopyPath(Utf8ToWide(FolderOf(ModuleFile(module))), folder);
}

const char* GetExeName()
{
    std::lock_guard lock(g_cacheLock);
    if (g_exeName.empty()) g_exeName = WithoutExtension(NameOf(ModuleFile(nullptr)));
    return g_exeName.c_str();
}

const wchar_t* GetExeNameW()
{
    const std::string narrow = GetExeName();
    std::lock_guard lock(g_cacheLock);
    return WideCache(g_exeNameW, narrow);
}

const char* GetModuleName(HMODULE, int withoutExtension)
{
    std::lock_guard lock(g_cacheLock);
    return withoutExtension != 0 ? ModuleBaseNameLocked().c_str() : ModuleFileNameLocked().c_str();
}

const wchar_t* GetModuleNameW(HMODULE module, int withoutExtension)
{
    std::lock_guard lock(g_cacheLock);
    if (module != nullptr && module != CurrentModuleLocked()) {
        // Another module's name: computed for this call, so it never poisons
        // the cache that names this module.
        thread_local std::wstring other;
        const std::string name = NameOf(ModuleFile(module));
        other = Utf8ToWide(withoutExtension != 0 ? WithoutExtension(name) : name);
        return other.c_str();
    }
    return withoutExtension != 0 ? WideCache(g_moduleBaseNameW, ModuleBaseNameLocked())
                                 : WideCache(g_moduleFileNameW, ModuleFileNameLocked());
}

const char* GetAppPath()
{
    std::lock_guard lock(g_cacheLock);
    return AppPathLocked().c_str();
}

const wchar_t* GetAppPathW()
{
    std::lock_guard lock(g_cacheLock);
    return WideCache(g_appPathW, AppPathLocked());
}

const char* GetAppParentPath()
{
    std::lock_guard lock(g_cacheLock);
    if (g_appParentPath.empty()) {
        std::string path = AppPathLocked();
        if (!path.empty()) path.pop_back();
        const size_t slash = path.find_last_of("/\\");
        g_appParentPath = slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    }
    return g_appParentPath.c_str();
}

const wchar_t* GetAppParentPathW()
{
    const std::string narrow = GetAppParentPath();
    std::lock_guard lock(g_cacheLock);
    return WideCache(g_appParentPathW, narrow);
}

void GetIniPath(HMODULE module, char* out, int moduleFolder)
{
    std::lock_guard lock(g_cacheLock);
    CopyPath(IniPathLocked(module, moduleFolder), out);
}

void GetIniPathW(HMODULE module, wchar_t* out, int moduleFolder)
{
    std::lock_guard lock(g_cacheLock);
    CopyPath(Utf8ToWide(IniPathLocked(module, moduleFolder)), out);
}

void GetAppIniPath(HMODULE module, char* out)
{
    GetIniPath(module, out, 0);
}

void GetAppIniPathW(HMODULE module, wchar_t* out)
{
    GetIniPathW(module, out, 0);
}

void GetModuleIniPath(HMODULE module, char* out)
{
    GetIniPath(module != nullptr ? module : GetCurrentModule(), out, 1);
}

void GetModuleIniPathW(HMODULE module, wchar_t* out)
{
    GetIniPathW(module != nullptr ? module : GetCurrentModule(), out, 1);
}

BOOL GetAppDataFolder(char* out)
{
    const std::string folder = CUserFolders::ConfigHome();
    if (out == nullptr || !Fits(folder)) return FALSE;
    CopyPath(folder, out);
    return TRUE;
}

BOOL GetAppDataFolderW(wchar_t* out)
{
    const std::wstring folder = Utf8ToWide(CUserFolders::ConfigHome());
    if (out == nullptr || folder.size() >= static_cast<size_t>(MAX_PATH)) return FALSE;
    CopyPath(folder, out);
    return TRUE;
}
