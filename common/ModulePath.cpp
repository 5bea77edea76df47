/*
 * Finds and caches the executable's name, the name of the module holding this code, the
 * application folder and its parent, and the ini paths built from them. Narrow values are computed
 * first under the one lock in PathCaches and kept once non-empty. Wide values are converted from
 * them and cached beside them. The application folder is the module's folder as redirected by an
 * AppPath.INI there, or else the executable's folder. Functions named Locked expect the caller to
 * hold the lock, and the returned pointers point into the caches.
 */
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

// The caches, filled once under their lock and then only read. Made on first
// use, so a library's load-time code may use them before the initialisers of
// its other files have run.
struct PathCaches
{
    std::mutex lock;
    HMODULE module = nullptr;
    std::string exeName, moduleFileName, moduleBaseName, appPath, appParentPath;
    std::wstring exeNameW, moduleFileNameW, moduleBaseNameW, appPathW, appParentPathW;
};

PathCaches& Caches()
{
    static PathCaches caches;
    return caches;
}

bool Fits(const std::string& path)
{
    // MAX_PATH counts the terminating zero, so a text fits only when it is shorter than MAX_PATH.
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
    const size_t slash = file.find_last_of('/');
    // The folder keeps its trailing '/': "/opt/app/bin" gives "/opt/app/". A text without '/'
    // gives the empty text.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string NameOf(const std::string& file)
{
    const size_t slash = file.find_last_of('/');
    // Without a '/' the result is empty, not the whole text.
    return slash == std::string::npos ? std::string() : file.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    // Only the last dot goes: "lib.so.1" gives "lib.so".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

template <typename CharT>
void CopyPath(const std::basic_string<CharT>& path, CharT* out)
{
    if (out == nullptr) return;
    // A path too long for MAX_PATH characters gives the empty text rather than a cut one. Out must
    // hold MAX_PATH elements.
    const size_t n = path.size() < static_cast<size_t>(MAX_PATH) ? path.size() : 0;
    std::copy_n(path.begin(), n, out);
    out[n] = 0;
}

HMODULE CurrentModuleLocked()
{
    // The marker's address lies inside this module, so the handle names the module running this
    // code. On failure the cache stays null and the next call tries again.
    if (Caches().module == nullptr) GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &g_moduleMarker, &Caches().module);
    return Caches().module;
}

const std::string& ModuleFileNameLocked()
{
    if (Caches().moduleFileName.empty()) Caches().moduleFileName = NameOf(ModuleFile(CurrentModuleLocked()));
    return Caches().moduleFileName;
}

const std::string& ModuleBaseNameLocked()
{
    if (Caches().moduleBaseName.empty()) Caches().moduleBaseName = WithoutExtension(ModuleFileNameLocked());
    return Caches().moduleBaseName;
}

std::string RedirectedAppPath(const std::string& moduleFolder)
{
    const std::string ini = moduleFolder + "AppPath.INI";
    // A missing file or a SRC_TYPE of 0 gives the empty text, and AppPathLocked then uses the
    // executable's folder.
    if (GetPrivateProfileIntA("APPPATH", "SRC_TYPE", 0, ini.c_str()) == 0) return {};
    char append[MAX_PATH] = {};
    GetPrivateProfileStringA("APPPATH", "APPEND", "", append, MAX_PATH, ini.c_str());
    // SRC_TYPE set without APPEND keeps the module's own folder.
    if (append[0] == '\0') return moduleFolder;
    // The value is a Windows path text ("..\\..\\"): its separators are
    // converted here, where it is read.
    std::string relative = append;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::string joined = moduleFolder + relative;
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(joined.c_str(), MAX_PATH, full, nullptr);
    // A result of 0, or of MAX_PATH or more, gives the empty text, so the caller again falls back
    // to the executable's folder.
    if (n == 0 || n >= static_cast<DWORD>(MAX_PATH)) return {};
    return full;
}

const std::string& AppPathLocked()
{
    if (!Caches().appPath.empty()) return Caches().appPath;
    std::string path;
    if (HMODULE module = CurrentModuleLocked()) {
        const std::string folder = FolderOf(ModuleFile(module));
        if (!folder.empty()) path = RedirectedAppPath(folder);
    }
    if (path.empty()) path = FolderOf(ModuleFile(nullptr));
    // The application folder is always a folder text: callers append names to it.
    if (!path.empty() && path.back() != '/') path += '/';
    // A path that is too long is not cached: the empty text is returned and the next call computes
    // the path again.
    if (Fits(path)) Caches().appPath = path;
    return Caches().appPath;
}

std::string IniPathLocked(HMODULE module, int moduleFolder)
{
    // Only the folder follows moduleFolder and module; the file name is always this module's base
    // name. For example, base "player" in "/opt/app/" gives "/opt/app/player.ini".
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
    std::lock_guard lock(Caches().lock);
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
    std::lock_guard lock(Caches().lock);
    if (Caches().exeName.empty()) Caches().exeName = WithoutExtension(NameOf(ModuleFile(nullptr)));
    return Caches().exeName.c_str();
}

const wchar_t* GetExeNameW()
{
    // GetExeName takes the lock itself, and std::mutex is not recursive, so it must run before the
    // lock is taken here.
    const std::string narrow = GetExeName();
    std::lock_guard lock(Caches().lock);
    return WideCache(Caches().exeNameW, narrow);
}

const char* GetModuleName(HMODULE, int withoutExtension)
{
    std::lock_guard lock(Caches().lock);
    return withoutExtension != 0 ? ModuleBaseNameLocked().c_str() : ModuleFileNameLocked().c_str();
}

const wchar_t* GetModuleNameW(HMODULE module, int withoutExtension)
{
    std::lock_guard lock(Caches().lock);
    if (module != nullptr && module != CurrentModuleLocked()) {
        // Another module's name: computed for this call, so it never poisons
        // the cache that names this module.
        thread_local std::wstring other;
        const std::string name = NameOf(ModuleFile(module));
        other = Utf8ToWide(withoutExtension != 0 ? WithoutExtension(name) : name);
        // The pointer stays valid only until the next such call on this thread.
        return other.c_str();
    }
    return withoutExtension != 0 ? WideCache(Caches().moduleBaseNameW, ModuleBaseNameLocked())
                                 : WideCache(Caches().moduleFileNameW, ModuleFileNameLocked());
}

const char* GetAppPath()
{
    std::lock_guard lock(Caches().lock);
    return AppPathLocked().c_str();
}

const wchar_t* GetAppPathW()
{
    std::lock_guard lock(Caches().lock);
    return WideCache(Caches().appPathW, AppPathLocked());
}

const char* GetAppParentPath()
{
    std::lock_guard lock(Caches().lock);
    if (Caches().appParentPath.empty()) {
        std::string path = AppPathLocked();
        // Drops the trailing '/' so the search finds the one before it: "/opt/app/bin/" gives
        // "/opt/app/". Without another '/', as for an empty application folder, the parent is "/".
        if (!path.empty()) path.pop_back();
        const size_t slash = path.find_last_of('/');
        Caches().appParentPath = slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    }
    return Caches().appParentPath.c_str();
}

const wchar_t* GetAppParentPathW()
{
    // Called before locking, for the same reason as in GetExeNameW.
    const std::string narrow = GetAppParentPath();
    std::lock_guard lock(Caches().lock);
    return WideCache(Caches().appParentPathW, narrow);
}

void GetIniPath(HMODULE module, char* out, int moduleFolder)
{
    std::lock_guard lock(Caches().lock);
    CopyPath(IniPathLocked(module, moduleFolder), out);
}

void GetIniPathW(HMODULE module, wchar_t* out, int moduleFolder)
{
    std::lock_guard lock(Caches().lock);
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
    // A null module means the one holding this code.
    GetIniPath(module != nullptr ? module : GetCurrentModule(), out, 1);
}

void GetModuleIniPathW(HMODULE module, wchar_t* out)
{
    GetIniPathW(module != nullptr ? module : GetCurrentModule(), out, 1);
}

BOOL GetAppDataFolder(char* out)
{
    const std::string folder = CUserFolders::ConfigHome();
    // Unlike CopyPath, which writes the empty text, a folder that is too long gives FALSE and
    // leaves out untouched.
    if (out == nullptr || !Fits(folder)) return FALSE;
    CopyPath(folder, out);
    return TRUE;
}

BOOL GetAppDataFolderW(wchar_t* out)
{
    const std::wstring folder = Utf8ToWide(CUserFolders::ConfigHome());
    // The length is checked in wide characters, after the conversion.
    if (out == nullptr || folder.size() >= static_cast<size_t>(MAX_PATH)) return FALSE;
    CopyPath(folder, out);
    return TRUE;
}
